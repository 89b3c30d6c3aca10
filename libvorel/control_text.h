#pragma once

#include <string>
#include <string_view>

namespace vorel {

// Outside text (a database field, a record line, an answer from a web service) that becomes a
// path, a record word or a log line. A NUL ends a path for the system while the text goes on, and
// a line break or escape splits a record or a log line, so such text is refused or flattened.

// Whether the text holds a control character (C0, NUL included, or DEL).
bool has_control_characters(std::string_view text);

// The text with every control character replaced by a space, so that it stays on one line.
std::string single_line(std::string_view text);

}  // namespace vorel
