#include "libvorel/control_text.h"

#include <algorithm>

namespace vorel {

namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

bool has_control_characters(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return is_control(static_cast<unsigned char>(c)); });
}

std::string single_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (is_control(static_cast<unsigned char>(c)))
            c = ' ';
    }
    return out;
}

}  // namespace vorel
