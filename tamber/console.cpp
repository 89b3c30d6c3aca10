/*
 * Builds the library's console output: decides once per process whether to colour, wraps words in
 * SGR escape sequences, formats operating system errors, and writes each line with one write
 * followed by a flush.
 */
#include "tamber/console.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tamber::console {

bool colour_decision(const char* clicolor_force, const char* no_color, const char* clicolor,
                     bool stdout_is_terminal) {
    // A CLICOLOR_FORCE set to anything but "0" wins over every other setting, even when output is
    // not a terminal.
    if (clicolor_force && std::strcmp(clicolor_force, "0") != 0)
        return true;
    // NO_COLOR turns colour off whenever it is set at all, even to an empty value or "0".
    if (no_color)
        return false;
    if (clicolor && std::strcmp(clicolor, "0") == 0)
        return false;
    return stdout_is_terminal;
}

bool colour_enabled() {
    // A function-local static is evaluated on the first call only, so later changes to the
    // variables have no effect.
    static const bool enabled =
        colour_decision(std::getenv("CLICOLOR_FORCE"), std::getenv("NO_COLOR"),
                        std::getenv("CLICOLOR"), ::isatty(STDOUT_FILENO) == 1);
    return enabled;
}

std::string paint(std::string_view word, Colour colour, bool bold) {
    if (!colour_enabled())
        return std::string(word);
    // Bold Red gives codes "1;31", so the word is sent as ESC[1;31m word ESC[0m, the trailing
    // reset ending the colour.
    std::string codes = bold ? "1;" : "";
    codes += std::to_string(static_cast<int>(colour));
    return "\x1b[" + codes + "m" + std::string(word) + "\x1b[0m";
}

std::string os_error(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

namespace {

// One write per line, so that lines of threads running at once never mix.
void write_line(std::FILE* stream, const std::string& line) {
    std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

}  // namespace

void out_line(const std::string& line) {
    write_line(stdout, line);
}

void err_line(const std::string& line) {
    write_line(stderr, line);
}

}  // namespace tamber::console
