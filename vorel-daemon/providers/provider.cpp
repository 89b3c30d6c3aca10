#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

QCoro::Task<Result<void>> PackageSource::install_flatpakref_with_progress(std::string url,
                                                                          ProgressSender,
                                                                          CancelHandle) {
    co_return VorelError::provider_error("Not a Flatpak source: " + url);
}

QCoro::Task<Result<void>> PackageSource::remove_in_turn(std::string id,
                                                        std::function<void()> started,
                                                        CancelHandle) {
    if (started)
        started();
    co_return co_await remove(std::move(id));
}

PackageSource::BackgroundWork PackageSource::start_background_work(
    std::shared_ptr<spdlog::logger>) {
    return {};
}

}  // namespace vorel::daemon::providers
