#include "vorel-daemon/providers/flatpak/ref_file.h"

#include <QString>

#include "libvorel/flatpak_ref.h"

namespace vorel::daemon::providers::flatpak {

RefFile RefFile::parse(std::string_view bytes) {
    const flatpak_ref::Keys keys =
        flatpak_ref::read(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return {keys.url.toStdString(), keys.gpg_key.toStdString(),
            keys.suggest_remote_name.toStdString(), keys.name.toStdString()};
}

}  // namespace vorel::daemon::providers::flatpak
