#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vorel-daemon/logging.h"

namespace vorel::test {

// Records the messages of one of the daemon's log targets, debug level included, while it lives
// (main thread only). Each record is the message alone, one per line.
class LogCapture {
public:
    explicit LogCapture(std::string_view target)
        : log_(daemon::logger(target)),
          sink_(std::make_shared<spdlog::sinks::ostream_sink_st>(stream_)),
          level_(log_->level()) {
        sink_->set_pattern("%v");
        log_->sinks().push_back(sink_);
        log_->set_level(spdlog::level::debug);
    }
    ~LogCapture() {
        auto& sinks = log_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        log_->set_level(level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(stream_.str());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // The lines that contain `text`.
    std::vector<std::string> lines_with(std::string_view text) const {
        std::vector<std::string> out;
        for (auto& line : lines()) {
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        }
        return out;
    }

private:
    std::shared_ptr<spdlog::logger> log_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_;
    spdlog::level::level_enum level_;
};

}  // namespace vorel::test
