#include "vorel-frontend/pages/install_reference/flatpakref_info.h"

#include <QStringList>

namespace vorel::frontend::flatpakref {

FlatpakRefInfo parse_flatpakref(const QString& text) {
    FlatpakRefInfo info;
    // A "\r" before the "\n" is removed together with the other surrounding white space.
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Name=")))
            info.name = line.mid(5);
        else if (line.startsWith(QLatin1String("Title=")))
            info.title = line.mid(6);
        else if (line.startsWith(QLatin1String("Url=")))
            info.url = line.mid(4);
    }
    if (info.title.isEmpty())
        info.title = info.name;
    return info;
}

}  // namespace vorel::frontend::flatpakref
