#include "vorel-frontend/common/safe_name.h"

#include "libvorel/control_text.h"
#include "libvorel/path_component.h"

namespace vorel::frontend::icons {

bool is_safe_path_component(std::string_view name) {
    return !name.empty() && is_single_component(name) && !has_control_characters(name);
}

}  // namespace vorel::frontend::icons
