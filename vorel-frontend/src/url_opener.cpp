/*
 * Opens a link in the desktop's default handler through a detached xdg-open, but only a link that
 * helpers::is_openable_url accepts.
 */
#include "vorel-frontend/src/url_opener.h"

#include <QProcess>

#include "vorel-frontend/src/helpers.h"

namespace vorel::frontend {

bool open_url(const QString& link) {
    if (!helpers::is_openable_url(link))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {link});
}

}  // namespace vorel::frontend
