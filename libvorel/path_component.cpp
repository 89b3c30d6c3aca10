#include "libvorel/path_component.h"

namespace vorel {

bool is_single_component(std::string_view name) {
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

}  // namespace vorel
