#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

QCoro::Task<Result<void>> PackageSource::install_flatpakref_with_progress(std::string url,
                                                                          ProgressSender,
                                                                          CancelHandle) {
    co_return VorelError::provider_error("Not a Flatpak source: " + url);
}

PackageSource::BackgroundWork PackageSource::start_background_work(
    std::shared_ptr<spdlog::logger>) {
    return {};
}

}  // namespace vorel::daemon::providers
