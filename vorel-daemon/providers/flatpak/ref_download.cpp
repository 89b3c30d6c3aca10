#include "vorel-daemon/providers/flatpak/ref_download.h"

#include <QUrl>

#include "libvorel/flatpak_ref.h"
#include "vorel-daemon/support/cancel_watch.h"

namespace vorel::daemon::providers::flatpak {

QCoro::Task<Result<QByteArray>> download_reference(std::string url, CancelHandle cancel,
                                                   std::chrono::milliseconds stall_limit) {
    QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!http::is_permitted(address, http::AddressPolicy::Web))
        co_return VorelError::provider_error(
            "Flatpak references are fetched over http or https only");
    if (cancel.is_cancelled())
        co_return VorelError::cancelled(VorelError::Kind::TransactionFailed);

    auto fetching = flatpak_ref::download(std::move(address), stall_limit, cancel_hook(cancel));
    const http::Fetched fetched = co_await std::move(fetching);
    // A cancel that comes while the answer ends still counts.
    if (cancel.is_cancelled() || fetched.outcome == http::Fetched::Outcome::Cancelled)
        co_return VorelError::cancelled(VorelError::Kind::TransactionFailed);
    if (fetched.outcome == http::Fetched::Outcome::Stalled) {
        co_return VorelError::provider_error(
            "Flatpak reference download stalled: nothing received for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(stall_limit).count()) +
            " s");
    }
    if (fetched.outcome == http::Fetched::Outcome::TimedOut)
        co_return VorelError::provider_error("Flatpak reference download took too long: " +
                                             fetched.error_text.toStdString());
    if (fetched.outcome == http::Fetched::Outcome::TooLarge)
        co_return VorelError::provider_error("Flatpak reference is larger than 1 MiB");
    // The response status is not looked at: an error status (404, 500, ...) still carries a body,
    // which is read like any other.
    if (fetched.error != QNetworkReply::NoError && fetched.transport_failed())
        co_return VorelError::provider_error(fetched.error_text.toStdString());
    if (!fetched.complete)
        co_return VorelError::provider_error("Connection closed");
    co_return fetched.body;
}

}  // namespace vorel::daemon::providers::flatpak
