#include "vorel-frontend/src/safe_name.h"

namespace vorel::frontend::icons {

bool is_safe_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace vorel::frontend::icons
