#include "vorel-daemon/providers/native/export_log.h"

#include "vorel-daemon/support/safe_name.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers {

namespace {

bool acceptable(std::string_view name) {
    return name.empty() || is_safe_name(name);
}

}  // namespace

ExportLog read_export_log(std::string_view text, std::string guessed_name) {
    ExportLog log{std::move(guessed_name), false, {}, {}, false, {}, false, false, {}};
    for (std::string_view line : text_lines(text)) {
        if (line == "done") {
            log.finished = true;
            continue;
        }
        if (line.starts_with("installing:")) {
            const std::string_view installing = line.substr(11);
            log.installing = is_safe_name(installing) ? std::string(installing) : std::string();
            continue;
        }
        if (line.starts_with("unexported:")) {
            log.unexported = true;
            log.unexported_cause = std::string(line.substr(11));
            continue;
        }
        std::string_view rest;
        std::string* name = nullptr;
        std::vector<std::string>* list = nullptr;
        if (line.starts_with("pkgname:")) {
            rest = line.substr(8);
            name = &log.reported_name;
        } else if (line.starts_with("app:")) {
            rest = line.substr(4);
            list = &log.apps;
        } else if (line.starts_with("bin:")) {
            rest = line.substr(4);
            list = &log.bins;
        } else {
            continue;
        }
        if (name) {
            log.installed = true;
            log.name_unknown = !acceptable(rest);
            *name = log.name_unknown ? std::string() : std::string(rest);
        } else if (acceptable(rest)) {
            list->emplace_back(rest);
        }
    }
    if (!log.finished && !log.unexported) {
        log.unexported = true;
        log.unexported_cause = "interrupted";
    }
    if (!log.installed && !log.installing.empty())
        log.reported_name = log.installing;
    return log;
}

}  // namespace vorel::daemon::providers
