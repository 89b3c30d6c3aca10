#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "vorel-daemon/providers/provider.h"

namespace vorel::test {

// A source whose answers come from a JSON script, for tests of the daemon above the sources.
// Lists ("fetch_all", "list_installed", "list_updates", "search", "search_category"):
//   {"packages": [...], "error": "text", "gate": "/path"}; absent means an empty list.
// Per-id entries ("get_app_info": {"id": package-or-null-or-{"error": ...}}, and "install",
// "remove", "update", "run", "install_flatpakref" with {"id": operation}):
//   operation = {"progress": [20, 50], "error": "text", "error_kind": "transaction_failed",
//                "gate": "/path", "hang": true}; an id that is not listed succeeds at once.
// "gate" waits until the file exists; "hang" never finishes. "keep_sender": true keeps a copy of
// the progress sender alive for good, and with "late_progress": [values] and "late_gate": "/path"
// that copy sends the values once the file exists. Progress values are sent from a
// thread of the blocking pool, as real sources do. When VOREL_TEST_CALL_LOG names a file, every
// call appends "<source> <operation> <argument>" to it.
class ScriptedSource : public daemon::providers::PackageSource {
public:
    ScriptedSource(std::string name, nlohmann::json script);

    QCoro::Task<Result<std::vector<Package>>> search(std::string query) override;
    QCoro::Task<Result<std::vector<Package>>> list_installed() override;
    QCoro::Task<Result<std::vector<Package>>> list_updates() override;
    QCoro::Task<Result<void>> install(std::string id) override;
    QCoro::Task<Result<void>> remove(std::string id) override;
    QCoro::Task<Result<void>> update(std::string id) override;
    QCoro::Task<Result<void>> run(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) override;
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override;
    QCoro::Task<Result<void>> install_with_progress(
        std::string id, daemon::providers::ProgressSender progress,
        daemon::providers::CancelHandle cancel) override;
    QCoro::Task<Result<void>> update_with_progress(std::string id,
                                                   daemon::providers::ProgressSender progress,
                                                   daemon::providers::CancelHandle cancel) override;
    QCoro::Task<Result<void>> install_flatpakref_with_progress(
        std::string url, daemon::providers::ProgressSender progress,
        daemon::providers::CancelHandle cancel) override;

private:
    QCoro::Task<Result<std::vector<Package>>> list(std::string operation, std::string argument);
    QCoro::Task<Result<void>> operation(std::string operation, std::string id,
                                        daemon::providers::ProgressSender progress);
    void record_call(const std::string& operation, const std::string& argument) const;

    std::string name_;
    nlohmann::json script_;
};

}  // namespace vorel::test
