/*
 * A package source answers from a JSON script. List calls read script[operation], and per-id calls
 * read script[operation][id]. Each call first appends a line to the call log when
 * VOREL_TEST_CALL_LOG is set. It then sends any scripted progress from a blocking-pool thread,
 * waits for a gate file or forever as told, and returns packages or an error built from "error"
 * and "error_kind". With "keep_sender", an operation stores a copy of its progress sender in a
 * static list and may send "late_progress" through it once "late_gate" exists.
 */
#include "tests/vorel-daemon/bus/scripted_source.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <fstream>

#include "vorel-daemon/async_event.h"
#include "vorel-daemon/blocking_pool.h"

namespace vorel::test {

namespace {

using namespace std::chrono_literals;
using daemon::providers::ProgressSender;

// The result is null when the operation has no object section or the id is missing. A section that
// is an array or any other non-object counts as absent.
nlohmann::json entry(const nlohmann::json& script, const std::string& operation,
                     const std::string& id) {
    auto section = script.find(operation);
    if (section == script.end() || !section->is_object())
        return nullptr;
    auto item = section->find(id);
    if (item == section->end())
        return nullptr;
    return *item;
}

// A missing or unknown "error_kind" gives a provider error, and a missing "error" gives empty
// text.
VorelError make_error(const nlohmann::json& script) {
    std::string text = script.value("error", std::string());
    std::string kind = script.value("error_kind", std::string("provider_error"));
    if (kind == "transaction_failed")
        return VorelError::transaction_failed(text);
    if (kind == "package_not_found")
        return VorelError::package_not_found(text);
    return VorelError::provider_error(text);
}

// Waits as the script says: until its gate file exists, or for ever.
QCoro::Task<> wait_as_told(nlohmann::json script) {
    // Null and array scripts, such as bare package lists, wait for nothing.
    if (!script.is_object())
        co_return;
    if (script.value("hang", false)) {
        // The event is static and local, so no other code can set it, and the coroutine stays
        // suspended for the rest of the process. Any "gate" in the same script is never reached.
        static daemon::AsyncEvent never;
        co_await never;
    }
    if (script.contains("gate")) {
        QString gate = QString::fromStdString(script["gate"].get<std::string>());
        // The gate is polled every 20 ms rather than watched.
        while (!QFileInfo::exists(gate))
            co_await QCoro::sleepFor(20ms);
    }
}

void log_late_send() {
    QByteArray path = qgetenv("VOREL_TEST_CALL_LOG");
    if (path.isEmpty())
        return;
    std::ofstream out(path.toStdString(), std::ios::app);
    out << "late progress sent\n";
}

// Sends the script's "late_progress" once its "late_gate" file exists, through a sender that
// outlived the operation. (The helpers keep literals out of the coroutine: g++ 12 fails on
// some of them there.)
QCoro::Task<> send_late(ProgressSender progress, nlohmann::json gate, std::vector<int> values) {
    // Values are narrowed to uint8_t when sent, and the call-log line is written only after all of
    // them.
    co_await wait_as_told(std::move(gate));
    for (int v : values)
        progress.send(static_cast<std::uint8_t>(v));
    log_late_send();
}

// A copy of the operation's progress sender that is never dropped, as a library object that
// outlives the operation would keep it.
void keep_sender(const ProgressSender& progress, const nlohmann::json& script) {
    // The list is static, so every stored copy lives until the process ends; each call adds one
    // more.
    static std::vector<ProgressSender> kept;
    kept.push_back(progress);
    if (!script.contains("late_progress"))
        return;
    nlohmann::json gate = nlohmann::json::object();
    gate["gate"] = script.value("late_gate", std::string());
    // The returned task is not awaited, so keep_sender returns without waiting for the gate.
    send_late(progress, std::move(gate), script["late_progress"].get<std::vector<int>>());
}

std::vector<Package> packages_of(const nlohmann::json& list) {
    // The list goes through dump() and packages_from_json, so scripts use the same JSON form as
    // packages elsewhere. A list that fails to parse gives an empty list, not an error.
    auto parsed = packages_from_json(list.dump());
    if (!parsed.ok())
        return {};
    return std::move(parsed).value();
}

}  // namespace

ScriptedSource::ScriptedSource(std::string name, nlohmann::json script)
    : name_(std::move(name)), script_(std::move(script)) {
    // A non-object script is replaced by an empty object, so every lookup stays valid and each
    // operation answers as unscripted.
    if (!script_.is_object())
        script_ = nlohmann::json::object();
}

void ScriptedSource::record_call(const std::string& operation, const std::string& argument) const {
    QByteArray path = qgetenv("VOREL_TEST_CALL_LOG");
    if (path.isEmpty())
        return;
    // The file is opened in append mode on each call, so lines accumulate across calls. List calls
    // without an argument write an empty last field.
    std::ofstream out(path.toStdString(), std::ios::app);
    out << name_ << ' ' << operation << ' ' << argument << '\n';
}

QCoro::Task<Result<std::vector<Package>>> ScriptedSource::list(std::string operation,
                                                               std::string argument) {
    record_call(operation, argument);
    // A missing operation yields null, which waits for nothing and answers with an empty list.
    auto script = script_.value(operation, nlohmann::json());
    co_await wait_as_told(script);
    // A bare array is the package list itself; an object may carry "packages", "error" and "gate".
    if (script.is_array())
        co_return packages_of(script);
    if (!script.is_object())
        co_return std::vector<Package>{};
    // "error" is checked before "packages", so an object holding both fails.
    if (script.contains("error"))
        co_return make_error(script);
    co_return packages_of(script.value("packages", nlohmann::json::array()));
}

QCoro::Task<Result<void>> ScriptedSource::operation(std::string operation, std::string id,
                                                    ProgressSender progress) {
    record_call(operation, id);
    auto script = entry(script_, operation, id);
    if (script.is_object() && script.contains("progress")) {
        std::vector<int> values = script["progress"].get<std::vector<int>>();
        // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
        auto send_all = [progress, values] {
            for (int v : values)
                progress.send(static_cast<std::uint8_t>(v));
        };
        QFuture<void> sent = QtConcurrent::run(&daemon::blocking_pool(), send_all);
        // The coroutine resumes only after every value is sent, so the progress comes before any
        // wait and before the result.
        co_await sent;
    }
    // The sender is kept before the wait, so a hanging operation still has its copy stored.
    if (script.is_object() && script.value("keep_sender", false))
        keep_sender(progress, script);
    co_await wait_as_told(script);
    if (script.is_object() && script.contains("error"))
        co_return make_error(script);
    co_return Result<void>{};
}

QCoro::Task<Result<std::vector<Package>>> ScriptedSource::search(std::string query) {
    return list("search", std::move(query));
}
QCoro::Task<Result<std::vector<Package>>> ScriptedSource::list_installed() {
    return list("list_installed", "");
}
QCoro::Task<Result<std::vector<Package>>> ScriptedSource::list_updates() {
    return list("list_updates", "");
}
QCoro::Task<Result<std::vector<Package>>> ScriptedSource::search_category(std::string category) {
    return list("search_category", std::move(category));
}
QCoro::Task<Result<std::vector<Package>>> ScriptedSource::fetch_all() {
    return list("fetch_all", "");
}

QCoro::Task<Result<void>> ScriptedSource::install(std::string id) {
    // The plain forms pass a default-constructed ProgressSender, and any scripted "progress"
    // values are still sent through it.
    return operation("install", std::move(id), ProgressSender{});
}
QCoro::Task<Result<void>> ScriptedSource::remove(std::string id) {
    return operation("remove", std::move(id), ProgressSender{});
}
QCoro::Task<Result<void>> ScriptedSource::update(std::string id) {
    return operation("update", std::move(id), ProgressSender{});
}
QCoro::Task<Result<void>> ScriptedSource::run(std::string id) {
    return operation("run", std::move(id), ProgressSender{});
}
QCoro::Task<Result<void>> ScriptedSource::install_with_progress(std::string id,
                                                                ProgressSender progress,
                                                                daemon::providers::CancelHandle) {
    // The cancel handle is unnamed and unused, so a scripted operation does not react to
    // cancelling by itself.
    return operation("install", std::move(id), std::move(progress));
}
QCoro::Task<Result<void>> ScriptedSource::update_with_progress(std::string id,
                                                               ProgressSender progress,
                                                               daemon::providers::CancelHandle) {
    return operation("update", std::move(id), std::move(progress));
}
QCoro::Task<Result<void>> ScriptedSource::install_flatpakref_with_progress(
    std::string url, ProgressSender progress, daemon::providers::CancelHandle) {
    return operation("install_flatpakref", std::move(url), std::move(progress));
}

QCoro::Task<Result<std::optional<Package>>> ScriptedSource::get_app_info(std::string id) {
    record_call("get_app_info", id);
    auto script = entry(script_, "get_app_info", id);
    // An error entry counts only when it has no "id"; an object with both is read as a package.
    if (script.is_object() && script.contains("error") && !script.contains("id"))
        co_return make_error(script);
    if (script.is_object()) {
        // The entry is wrapped in a one-item array so packages_of can parse it. An entry that does
        // not parse answers as no package rather than as an error.
        auto list = packages_of(nlohmann::json::array({script}));
        if (!list.empty())
            co_return std::optional<Package>(list.front());
    }
    co_return std::optional<Package>{};
}

}  // namespace vorel::test
