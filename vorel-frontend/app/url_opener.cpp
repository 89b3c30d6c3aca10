#include "vorel-frontend/app/url_opener.h"

#include <QProcess>
#include "vorel-frontend/common/web_links.h"

namespace vorel::frontend {

bool open_url(const QString& link) {
    if (!web_links::is_openable_url(link))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {link});
}

}  // namespace vorel::frontend
