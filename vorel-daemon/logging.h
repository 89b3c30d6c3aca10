#pragma once

#include <spdlog/logger.h>
#include <memory>
#include <optional>
#include <string_view>

namespace vorel::daemon {

// Installs the process-wide log: standard output, UTC time stamp, level, target, message. The
// level filter comes from VOREL_LOG ("trace", "debug", "info", "warn", "error", "off"); unset or
// unparsable means info, so that a typo never silences the daemon. Colour codes are written
// unless NO_COLOR is set to a non-empty value. Qt's own messages go through the same filter.
void install_logging();

// The logger of one target, e.g. "vorel_daemon::daemon"; created on first use.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// The level a VOREL_LOG value asks for; none when the value cannot be parsed.
std::optional<spdlog::level::level_enum> parse_log_level(std::string_view value);

// Writes out whatever the loggers still buffer.
void flush_logging();

}  // namespace vorel::daemon
