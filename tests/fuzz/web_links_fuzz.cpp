// The graphical program's checks of links from catalogue data and download addresses, on any
// text: a link handed to the desktop's opener is an http or https address with a host that
// starts with neither white space nor "-" and holds no ASCII white space or control character
// (other characters are allowed: addresses may be written with Unicode text).
#include <QString>
#include <QUrl>

#include "fuzz_support.h"
#include "vorel-frontend/common/web_links.h"

namespace web_links = vorel::frontend::web_links;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString link =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool web = web_links::is_web_address(link);
    const bool openable = web_links::is_openable_url(link);
    VOREL_FUZZ_CHECK(!openable || web);
    if (!openable) {
        return 0;
    }
    VOREL_FUZZ_CHECK(!link.front().isSpace() && link.front() != u'-');
    for (const QChar c : link) {
        VOREL_FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() != 0x7f);
    }
    const QUrl url(link, QUrl::StrictMode);
    VOREL_FUZZ_CHECK(url.scheme() == QLatin1String("http") ||
                     url.scheme() == QLatin1String("https"));
    VOREL_FUZZ_CHECK(!url.host().isEmpty());
    return 0;
}
