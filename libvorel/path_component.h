#pragma once

#include <string_view>

namespace vorel {

// Whether `name` joined to a folder names one entry directly inside it: no "/", not "." and not
// "..". The empty name (the folder itself) passes: a caller that needs an entry says so, as does
// one that takes text from outside and must also refuse control characters (a NUL would end the
// path the system opens before the checked text ends). The stricter check for names that also
// reach a shell command line is `is_safe_name` in the daemon.
bool is_single_component(std::string_view name);

}  // namespace vorel
