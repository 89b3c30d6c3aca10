#include "vorel-daemon/support/answer_cap.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace vorel::daemon::providers {

AnswerCap::AnswerCap(QNetworkReply* reply, qint64 limit) : limit_(limit) {
    // The announced length stops an honest server at once; what the reply has buffered (after
    // any decompression) stops one that announces nothing or lies.
    auto exceeded = exceeded_;
    const auto check = [reply, exceeded, limit](bool announced) {
        if (*exceeded)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool too_large = announced ? length.isValid() && length.toLongLong() > limit
                                         : reply->bytesAvailable() > limit;
        if (too_large) {
            *exceeded = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(true); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [check] { check(false); });
}

std::string AnswerCap::message() const {
    constexpr qint64 kMiB = 1024 * 1024;
    const std::string size = limit_ % kMiB == 0 ? std::to_string(limit_ / kMiB) + " MiB"
                                                : std::to_string(limit_) + " bytes";
    return "the answer is larger than " + size;
}

}  // namespace vorel::daemon::providers
