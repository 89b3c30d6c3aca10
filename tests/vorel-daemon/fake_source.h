#pragma once

#include <QCoroTask>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorel-daemon/async_event.h"
#include "vorel-daemon/providers/provider.h"

namespace vorel::test {

// An in-process source for tests of the dispatcher: canned answers, a shared log of the calls it
// received ("<name> <operation> <argument>"), an optional gate that holds `fetch_all` open, and
// an optional exception thrown from inside its work.
// QCoro's co_return moves from a non-const lvalue; answers are handed out as copies.
template <class T>
T copy_of(const T& value) {
    return value;
}

class FakeSource : public daemon::providers::PackageSource {
public:
    FakeSource(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}

    Result<std::vector<Package>> catalogue = std::vector<Package>{};
    Result<std::vector<Package>> installed = std::vector<Package>{};
    Result<std::vector<Package>> updates = std::vector<Package>{};
    Result<std::vector<Package>> category = std::vector<Package>{};
    Result<std::optional<Package>> info = std::optional<Package>{};
    Result<void> outcome;                            // of install, remove, update, run
    std::vector<std::uint8_t> percentages;           // sent by the progress operations
    std::shared_ptr<daemon::AsyncEvent> fetch_gate;  // fetch_all waits for it when set
    bool throws = false;                             // the work dies of an exception

    // A change of the catalogue made outside the source's operations.
    using daemon::providers::PackageSource::report_change;

    QCoro::Task<Result<std::vector<Package>>> search(std::string q) override {
        note("search", q);
        co_return std::vector<Package>{};
    }
    QCoro::Task<Result<std::vector<Package>>> list_installed() override {
        note("list_installed", "");
        co_return copy_of(installed);
    }
    QCoro::Task<Result<std::vector<Package>>> list_updates() override {
        note("list_updates", "");
        co_return copy_of(updates);
    }
    QCoro::Task<Result<void>> install(std::string id) override { return act("install", id); }
    QCoro::Task<Result<void>> remove(std::string id) override { return act("remove", id); }
    QCoro::Task<Result<void>> update(std::string id) override { return act("update", id); }
    QCoro::Task<Result<void>> run(std::string id) override { return act("run", id); }
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string c) override {
        note("search_category", c);
        co_return copy_of(category);
    }
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override {
        note("get_app_info", id);
        if (throws)
            throw std::runtime_error("worker died");
        co_return copy_of(info);
    }
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override {
        note("fetch_all", "");
        // The catalogue as it was when the fetch began, as a real source would have read it.
        Result<std::vector<Package>> answer = catalogue;
        auto gate = fetch_gate;
        if (gate)
            co_await *gate;
        co_return answer;
    }
    QCoro::Task<Result<void>> install_with_progress(std::string id,
                                                    daemon::providers::ProgressSender progress,
                                                    daemon::providers::CancelHandle) override {
        return act_with_progress("install_with_progress", id, std::move(progress));
    }
    QCoro::Task<Result<void>> update_with_progress(std::string id,
                                                   daemon::providers::ProgressSender progress,
                                                   daemon::providers::CancelHandle) override {
        return act_with_progress("update_with_progress", id, std::move(progress));
    }
    QCoro::Task<Result<void>> install_flatpakref_with_progress(
        std::string url, daemon::providers::ProgressSender progress,
        daemon::providers::CancelHandle) override {
        return act_with_progress("install_flatpakref_with_progress", url, std::move(progress));
    }

private:
    void note(const std::string& op, const std::string& arg) {
        log_->push_back(name_ + ' ' + op + ' ' + arg);
    }
    QCoro::Task<Result<void>> act(std::string op, std::string id) {
        note(op, id);
        co_return copy_of(outcome);
    }
    QCoro::Task<Result<void>> act_with_progress(std::string op, std::string id,
                                                daemon::providers::ProgressSender progress) {
        note(op, id);
        for (auto p : percentages)
            progress.send(p);
        if (throws)
            throw std::runtime_error("worker died");
        co_return copy_of(outcome);
    }

    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace vorel::test
