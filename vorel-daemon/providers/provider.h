#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "libvorel/types.h"
#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::daemon::providers {

// The operation set every package source offers, and the dispatcher too. Every operation is a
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

// A source: the operation set plus its whole catalogue, used to fill the dispatcher's cache.
class PackageSource : public PackageProvider {
public:
    virtual QCoro::Task<Result<std::vector<Package>>> fetch_all() = 0;
    // An install that starts none of its further steps once `cancel` is cancelled (a step already
    // running is left to finish). A source with nothing to stop installs as usual.
    virtual QCoro::Task<Result<void>> install_until_cancelled(std::string id, CancelHandle cancel) {
        (void)cancel;
        return install(std::move(id));
    }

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
