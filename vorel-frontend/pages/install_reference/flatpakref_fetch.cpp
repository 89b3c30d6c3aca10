#include "vorel-frontend/pages/install_reference/flatpakref_fetch.h"

#include <QStringDecoder>

#include "libvorel/flatpak_ref.h"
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
        // The stall limit: a server that accepts and then sends nothing would otherwise keep the
        // confirmation page from ever showing.
        auto fetching = flatpak_ref::download(QUrl(url), stall_limit);
        const http::Fetched fetched = co_await std::move(fetching);
        // An HTTP answer of any status is read; a transfer that got no answer, was given up, or
        // whose body broke off, is a failure.
        if (fetched.answered())
            text = decode_body(fetched.body, fetched.content_type);
    }
    co_return flatpakref::parse_flatpakref(text);
}

QCoro::Task<> fetch_flatpakref(QString url, AppWindowWeak window) {
    const flatpakref::FlatpakRefInfo info = co_await download_flatpakref(std::move(url));
    window.post([info](AppWindow& w) {
        w.page<InstallReferencePage>().title = info.title;
        w.page<InstallReferencePage>().name = info.name;
        w.page<InstallReferencePage>().url = info.url;
        w.page<InstallReferencePage>().unsigned_repository = info.unsigned_repository;
        w.state().current_page = PageId::InstallReference;
    });
}

}  // namespace vorel::frontend
