/*
 * Routes the daemon's and Qt's log messages to one stdout sink under a single level taken from
 * VOREL_LOG. A leaked shared state holds the sink, the level and the named loggers under one
 * mutex. Loggers asked for before install_logging get no sink and level off. install_logging later
 * gives every existing logger the sink and the level.
 */
#include "vorel-daemon/logging.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/spdlog.h>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorel::daemon {

namespace {

// Upper-case level names padded to five characters ("ERROR", " WARN", " INFO").
class LevelFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        // Indexed by spdlog's level value, trace 0 to off 6, so critical also prints as ERROR.
        static constexpr std::string_view names[] = {"TRACE", "DEBUG", " INFO", " WARN",
                                                     "ERROR", "ERROR", "  OFF"};
        // Clamped so an out-of-range level prints as OFF rather than reading past the table.
        auto name = names[std::min<int>(msg.level, 6)];
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelFlag>();
    }
};

struct LogState {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::ansicolor_stdout_sink_mt> sink;
    spdlog::level::level_enum level = spdlog::level::info;
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

LogState& state() {
    // Never deleted, so loggers stay usable while static objects are destroyed at exit.
    static LogState* s = new LogState();  // used until the very end of the process
    return *s;
}

void qt_message_handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    auto log = logger("qt");
    switch (type) {
        case QtDebugMsg:
            log->debug("{}", text.toStdString());
            break;
        case QtInfoMsg:
            log->info("{}", text.toStdString());
            break;
        case QtWarningMsg:
            log->warn("{}", text.toStdString());
            break;
        case QtCriticalMsg:
        // No critical level is used here: critical and fatal both log as errors.
        case QtFatalMsg:
            log->error("{}", text.toStdString());
            break;
    }
}

}  // namespace

std::optional<spdlog::level::level_enum> parse_log_level(std::string_view value) {
    std::string v;
    for (char c : value) {
        // Spaces and tabs are dropped anywhere, not only at the ends, and letters are lowered: "
        // Warn ing" becomes "warning" and gives warn.
        if (c == ' ' || c == '\t')
            continue;
        v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (v == "trace")
        return spdlog::level::trace;
    if (v == "debug")
        return spdlog::level::debug;
    if (v == "info")
        return spdlog::level::info;
    if (v == "warn" || v == "warning")
        return spdlog::level::warn;
    if (v == "error")
        return spdlog::level::err;
    if (v == "off")
        return spdlog::level::off;
    return std::nullopt;
}

void install_logging() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const char* filter = std::getenv("VOREL_LOG");
    s.level = spdlog::level::info;
    if (filter) {
        if (auto parsed = parse_log_level(filter))
            s.level = *parsed;
    }
    const char* no_color = std::getenv("NO_COLOR");
    // Colour unless NO_COLOR is set and non-empty; an empty NO_COLOR still colours.
    bool colour = !(no_color && *no_color);
    s.sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(
        colour ? spdlog::color_mode::always : spdlog::color_mode::never);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelFlag>('*');
    // %^ and %$ colour only the level field that %* prints; %f gives microseconds and %n the
    // target.
    formatter->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %n: %v");
    s.sink->set_formatter(std::move(formatter));
    // Loggers made before install have no sink and level off; they get both here.
    for (auto& [name, log] : s.loggers) {
        log->sinks().assign({s.sink});
        log->set_level(s.level);
    }
    qInstallMessageHandler(qt_message_handler);
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::string name(target);
    // The same target returns the same logger, so a level set later reaches every holder.
    auto it = s.loggers.find(name);
    if (it != s.loggers.end())
        return it->second;
    std::shared_ptr<spdlog::logger> log;
    if (s.sink) {
        log = std::make_shared<spdlog::logger>(name, s.sink);
    } else {
        log = std::make_shared<spdlog::logger>(name);  // logging not installed: drop everything
    }
    log->set_level(s.sink ? s.level : spdlog::level::off);
    // Every message is flushed as it is written.
    log->flush_on(spdlog::level::trace);
    s.loggers.emplace(name, log);
    return log;
}

void flush_logging() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& [name, log] : s.loggers)
        log->flush();
}

}  // namespace vorel::daemon
