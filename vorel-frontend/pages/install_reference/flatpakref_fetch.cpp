#include "vorel-frontend/pages/install_reference/flatpakref_fetch.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "libvorel/body_length.h"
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

}  // namespace

QCoro::Task<flatpakref::FlatpakRefInfo> download_flatpakref(QString url,
                                                            std::chrono::milliseconds stall_limit) {
    QString text;
    if (web_links::is_web_address(url)) {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
        QByteArray body;
        bool given_up = false;  // too large, or stalled
        // Restarted by every sign of life: a server that accepts and then sends nothing would
        // otherwise keep the confirmation page from ever showing.
        QTimer stall;
        stall.setSingleShot(true);
        QObject::connect(&stall, &QTimer::timeout, reply.get(), [&] {
            given_up = true;
            reply->abort();
        });
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &stall,
                         [&] { stall.start(stall_limit); });
        // Read as it arrives, so that an endless body is cut at the limit instead of filling
        // memory.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
            stall.start(stall_limit);
            body += reply->readAll();
            if (body.size() > kMaxReferenceBytes) {
                given_up = true;
                reply->abort();
            }
        });
        stall.start(stall_limit);
        if (!reply->isFinished())
            co_await qCoro(reply.get(), &QNetworkReply::finished);
        stall.stop();
        // An HTTP answer of any status is read; a transfer that got no answer, or whose body
        // broke off, is a failure. Qt reports HTTP statuses as content (2xx) and server (4xx)
        // errors, and transport or protocol trouble below 200 and in the 3xx range.
        const int error = static_cast<int>(reply->error());
        const bool transport_failed = error != 0 && (error < 200 || (error >= 300 && error < 400));
        if (!given_up && !transport_failed &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            body += reply->readAll();
            if (body.size() <= kMaxReferenceBytes &&
                body_is_complete(reply->header(QNetworkRequest::ContentLengthHeader), body.size()))
                text = decode_body(body, reply->rawHeader("Content-Type"));
        }
    }
    co_return flatpakref::parse_flatpakref(text);
}

QCoro::Task<> fetch_flatpakref(QString url, AppWindowWeak window) {
    const flatpakref::FlatpakRefInfo info = co_await download_flatpakref(std::move(url));
    window.post([info](AppWindow& w) {
        w.page<InstallReferencePage>().title = info.title;
        w.page<InstallReferencePage>().name = info.name;
        w.page<InstallReferencePage>().url = info.url;
        w.state().current_page = PageId::InstallReference;
    });
}

}  // namespace vorel::frontend
