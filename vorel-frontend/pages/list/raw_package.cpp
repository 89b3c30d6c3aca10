#include "vorel-frontend/pages/list/raw_package.h"

#include "vorel-frontend/icons/ui_image.h"

namespace vorel::frontend {

PackageItem RawPackage::to_ui() const {
    PackageItem item;
    item.description = QString::fromStdString(package.description);
    item.icon = to_window_image(icon);
    item.id = QString::fromStdString(package.id);
    item.installed = package.installed;
    item.name = QString::fromStdString(package.name);
    item.version = QString::fromStdString(package.version);
    return item;
}

}  // namespace vorel::frontend
