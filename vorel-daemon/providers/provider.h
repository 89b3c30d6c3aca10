#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "libvorel/types.h"
#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/providers/progress.h"

namespace spdlog {
class logger;
}

namespace vorel::daemon::providers {

// The operation set every package source offers. Every operation is a
// coroutine started and awaited on the daemon's main thread; blocking work inside it runs on
// blocking_pool(). Arguments are taken by value: they must outlive the first suspension.
class PackageProvider {
public:
    virtual ~PackageProvider() = default;

    virtual QCoro::Task<Result<std::vector<Package>>> search(std::string query) = 0;
    virtual QCoro::Task<Result<std::vector<Package>>> list_installed() = 0;
    virtual QCoro::Task<Result<std::vector<Package>>> list_updates() = 0;
    virtual QCoro::Task<Result<void>> install(std::string id) = 0;
    virtual QCoro::Task<Result<void>> remove(std::string id) = 0;
    virtual QCoro::Task<Result<void>> update(std::string id) = 0;
    virtual QCoro::Task<Result<void>> run(std::string id) = 0;
    virtual QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) = 0;
    virtual QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) = 0;
};

// A source: the operation set, its whole catalogue (which fills the dispatcher's cache), the long
// operations and the work it does by itself while the daemon serves.
class PackageSource : public PackageProvider {
public:
    virtual QCoro::Task<Result<std::vector<Package>>> fetch_all() = 0;

    // The long operations. Percentages go to `progress`; once `cancel` is cancelled the operation
    // starts none of its further steps (a step already running is left to finish unless the
    // source can stop it). A source that has no use for one of them ignores it.
    virtual QCoro::Task<Result<void>> install_with_progress(std::string id, ProgressSender progress,
                                                            CancelHandle cancel) = 0;
    virtual QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                           CancelHandle cancel) = 0;
    // Installs what the Flatpak reference file at `url` names. Only Flatpak reads references:
    // every other source refuses.
    virtual QCoro::Task<Result<void>> install_flatpakref_with_progress(std::string url,
                                                                       ProgressSender progress,
                                                                       CancelHandle cancel);
    // A removal that may have to wait for its turn behind other changes first. `started` runs
    // when the removal itself begins; when `cancel` is cancelled before then, the removal never
    // happens and fails "Cancelled". Once begun it runs to its end. A source that never makes a
    // removal wait begins at once.
    virtual QCoro::Task<Result<void>> remove_in_turn(std::string id, std::function<void()> started,
                                                     CancelHandle cancel);

    // What keeps a source's background work going: dropping it ends the work.
    using BackgroundWork = std::shared_ptr<void>;
    // Starts the work the source does by itself while the daemon serves (the AppImage folder's
    // scan and watch); its start and failures go to `startup_log`. Called once, when the daemon
    // has taken its bus name. A source with nothing to do returns no handle.
    virtual BackgroundWork start_background_work(std::shared_ptr<spdlog::logger> startup_log);

    // Who is told when the catalogue changed by itself, outside the operations called on the
    // source (an AppImage dropped into its folder): the dispatcher, whose cache is then stale.
    void set_change_listener(std::function<void()> listener) {
        change_listener_ = std::move(listener);
    }

protected:
    void report_change() const {
        if (change_listener_)
            change_listener_();
    }

private:
    std::function<void()> change_listener_;
};

}  // namespace vorel::daemon::providers
