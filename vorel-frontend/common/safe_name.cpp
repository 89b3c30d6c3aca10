#include "vorel-frontend/common/safe_name.h"

#include "libvorel/control_text.h"

namespace vorel::frontend::icons {

bool is_safe_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && !has_control_characters(name);
}

}  // namespace vorel::frontend::icons
