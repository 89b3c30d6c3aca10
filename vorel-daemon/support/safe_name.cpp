#include "vorel-daemon/support/safe_name.h"

#include "libvorel/path_component.h"

namespace vorel::daemon::providers {

bool is_safe_name(std::string_view name) {
    if (name.empty() || name.front() == '-' || !is_single_component(name))
        return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '_' && c != '+' && c != '@' && c != '-')
            return false;
    }
    return true;
}

}  // namespace vorel::daemon::providers
