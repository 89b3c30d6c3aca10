#pragma once

#include <string>
#include <string_view>
#include <system_error>

// The library's own console lines: a coloured tag, a space and the message.
namespace tamber::console {

enum class Colour { Red = 31, Yellow = 33, Magenta = 35, Cyan = 36 };

// Whether colour is written, decided once per process from CLICOLOR_FORCE, NO_COLOR, CLICOLOR and
// whether standard output is a terminal.
bool colour_enabled();
// The decision for given variable values (nullptr: unset) and terminal state.
bool colour_decision(const char* clicolor_force, const char* no_color, const char* clicolor,
                     bool stdout_is_terminal);

// `word` wrapped in the SGR sequence of the colour (bold first when asked), or bare without colour.
std::string paint(std::string_view word, Colour colour, bool bold);

// The operating system's error in the form "{message} (os error {number})".
std::string os_error(const std::error_code& error);

// One whole line on standard output or standard error.
void out_line(const std::string& line);
void err_line(const std::string& line);

}  // namespace tamber::console
