#pragma once

// The verified-publisher badge of applications from the remote "flathub", answered by the
// Flathub web API.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>

#include "vorel-frontend/common/download_scope.h"

namespace vorel::frontend::detail {

// Where and how long to ask. The base address comes from VOREL_FLATHUB_API (the real host when
// unset or empty), so that tests can point it at a local server.
struct FlathubApi {
    QString base_url = QStringLiteral("https://flathub.org");
    // A host that stops sending, or sends a byte now and then, must not keep the mark waiting.
    std::chrono::milliseconds transfer_timeout = std::chrono::seconds(20);
    std::chrono::milliseconds total = std::chrono::seconds(30);
    qint64 max_body_bytes = 8 * 1024 * 1024;

    static FlathubApi from_environment();
};

// <base>/api/v2/appstream/<id>, the id percent-encoded as one path segment so that no id can
// reach another path or add a query. An invalid URL for a base that is not http(s), and for an
// empty id or one that is a dot segment.
QUrl flathub_verification_url(const QString& base_url, const QString& app_id);

// True exactly when the reply is a JSON object whose "metadata" object has the member
// "flathub::verification::verified" with the JSON value true.
bool verified_in_reply(const QByteArray& body);

// Asks the API; every failure (no answer, timeout, not JSON, any other value) gives false, and so
// does a `scope` cancelled before the answer is there.
QCoro::Task<bool> check_flathub_verification(QString app_id, DownloadScope scope = {});
QCoro::Task<bool> check_flathub_verification(QString app_id, FlathubApi api,
                                             DownloadScope scope = {});

}  // namespace vorel::frontend::detail
