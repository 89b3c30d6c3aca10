#pragma once

#include <string_view>

namespace vorel::daemon::providers {

// A name that came out of a container (a package name, an exported entry or command) and is
// used on the host as one file-name component, as one word of a record and as an argument that
// `distrobox enter` joins into a shell command line. Only ASCII letters, digits and ". _ + @ -"
// are accepted; it must not be empty, ".", ".." or begin with '-' (an option to the package
// manager).
bool is_safe_name(std::string_view name);

}  // namespace vorel::daemon::providers
