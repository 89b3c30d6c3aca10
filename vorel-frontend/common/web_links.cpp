#include "vorel-frontend/common/web_links.h"

#include <QUrl>

namespace vorel::frontend::web_links {

bool is_web_address(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool is_openable_url(const QString& link) {
    // The text itself must be the address: leading white space or a leading "-" would make the
    // opener read it as something else.
    if (link.isEmpty() || link.front().isSpace() || link.front() == u'-')
        return false;
    return is_web_address(link);
}

}  // namespace vorel::frontend::web_links
