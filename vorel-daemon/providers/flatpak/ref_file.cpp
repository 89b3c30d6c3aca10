#include "vorel-daemon/providers/flatpak/ref_file.h"

#include <QString>
#include <QStringList>

namespace vorel::daemon::providers::flatpak {

RefFile RefFile::parse(std::string_view bytes) {
    RefFile out;
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const struct {
        QLatin1String key;
        std::string RefFile::*field;
    } keys[] = {
        {QLatin1String("Url="), &RefFile::url},
        {QLatin1String("GPGKey="), &RefFile::gpg_key},
        {QLatin1String("SuggestRemoteName="), &RefFile::suggest_remote_name},
    };
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        for (const auto& [key, field] : keys) {
            if (line.startsWith(key))
                out.*field = line.mid(key.size()).toStdString();
        }
    }
    return out;
}

std::string RefFile::remote_name() const {
    return suggest_remote_name.empty() ? std::string("flatpakref-remote") : suggest_remote_name;
}

}  // namespace vorel::daemon::providers::flatpak
