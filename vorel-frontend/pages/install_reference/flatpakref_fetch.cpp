#include "vorel-frontend/pages/install_reference/flatpakref_fetch.h"

#include <QStringDecoder>
#include <QTimer>

#include "libvorel/flatpak_ref.h"
#include "vorel-frontend/common/download_scope.h"
#include "vorel-frontend/common/web_links.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"

namespace vorel::frontend {

namespace {

// The charset the response declares, UTF-8 when none (or an unknown one); bad bytes are replaced.
QString decode_body(const QByteArray& body, const QByteArray& content_type) {
    QByteArray charset;
    for (const QByteArray& part : content_type.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            charset = trimmed.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    QStringDecoder decoder(charset.isEmpty() ? QByteArray("UTF-8") : charset);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder(body);
}

QString seconds(std::chrono::milliseconds limit) {
    return QString::number(static_cast<double>(limit.count()) / 1000.0);
}

// Why a download gave no answer to read.
QString failure(const http::Fetched& fetched, const ReferenceLimits& limits, bool timed_out) {
    using Outcome = http::Fetched::Outcome;
    QString why = QStringLiteral("no answer");
    if (timed_out || fetched.outcome == Outcome::TimedOut)
        why = QStringLiteral("it did not arrive within %1 s").arg(seconds(limits.total));
    else if (fetched.outcome == Outcome::Stalled)
        why = QStringLiteral("nothing received for %1 s").arg(seconds(limits.stall));
    else if (fetched.outcome == Outcome::TooLarge)
        why = QString::fromStdString(http::answer_too_large(kMaxReferenceBytes));
    else if (fetched.outcome == Outcome::Refused)
        why = QStringLiteral("not a web address");
    else if (fetched.outcome == Outcome::Cancelled)
        why = QStringLiteral("cancelled");
    else if (fetched.transport_failed() && !fetched.error_text.isEmpty())
        why = fetched.error_text;
    else if (!fetched.transport_failed() && !fetched.complete)
        why = QStringLiteral("the answer broke off");
    return QStringLiteral("Could not download the reference: ") + why;
}

}  // namespace

QCoro::Task<DownloadedReference> download_reference(QString url, ReferenceLimits limits) {
    DownloadedReference downloaded;
    if (!web_links::is_web_address(url)) {
        downloaded.error = QStringLiteral("Could not download the reference: not a web address");
        co_return downloaded;
    }
    // The stall limit ends a server that accepts and then sends nothing; the total one a server
    // that sends a byte now and then. Either would keep the confirmation page from ever showing.
    DownloadScope deadline_scope;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [deadline_scope] { deadline_scope.cancel(); });
    deadline.start(limits.total);
    http::Fetched fetched;
    try {
        auto fetching = flatpak_ref::download(QUrl(url), limits.stall, deadline_scope.hook());
        fetched = co_await std::move(fetching);
    } catch (...) {
        fetched.outcome = http::Fetched::Outcome::Cancelled;
    }
    deadline.stop();
    const bool timed_out =
        fetched.outcome == http::Fetched::Outcome::Cancelled && deadline_scope.cancelled();
    // An HTTP answer of any status is read; a transfer that got no answer, was given up, or
    // whose body broke off, is a failure.
    if (fetched.answered())
        downloaded.info =
            flatpakref::parse_flatpakref(decode_body(fetched.body, fetched.content_type));
    else
        downloaded.error = failure(fetched, limits, timed_out);
    co_return downloaded;
}

QCoro::Task<flatpakref::FlatpakRefInfo> download_flatpakref(QString url,
                                                            std::chrono::milliseconds stall_limit) {
    ReferenceLimits limits;
    limits.stall = stall_limit;
    auto downloading = download_reference(std::move(url), limits);
    const DownloadedReference downloaded = co_await std::move(downloading);
    co_return downloaded.info;
}

QCoro::Task<> fetch_flatpakref(QString url, AppWindowWeak window, ReferenceLimits limits) {
    auto downloading = download_reference(std::move(url), limits);
    const DownloadedReference downloaded = co_await std::move(downloading);
    window.post([downloaded](AppWindow& w) {
        const flatpakref::FlatpakRefInfo& info = downloaded.info;
        w.page<InstallReferencePage>().title = info.title;
        w.page<InstallReferencePage>().name = info.name;
        w.page<InstallReferencePage>().url = info.url;
        w.page<InstallReferencePage>().unsigned_repository = info.unsigned_repository;
        w.page<InstallReferencePage>().error = downloaded.error;
        w.state().current_page = PageId::InstallReference;
    });
}

}  // namespace vorel::frontend
