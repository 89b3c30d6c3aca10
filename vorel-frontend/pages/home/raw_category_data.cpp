#include "vorel-frontend/pages/home/raw_category_data.h"

#include "vorel-frontend/icons/ui_image.h"

namespace vorel::frontend {

CategoryItem RawCategoryData::to_ui() const {
    CategoryItem item;
    item.color = QColor(red, green, blue, 255);
    item.icon = to_window_image(icon);
    item.id = id;
    item.name = name;
    return item;
}

}  // namespace vorel::frontend
