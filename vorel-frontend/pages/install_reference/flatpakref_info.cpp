#include "vorel-frontend/pages/install_reference/flatpakref_info.h"

#include "libvorel/flatpak_ref.h"

namespace vorel::frontend::flatpakref {

FlatpakRefInfo parse_flatpakref(const QString& text) {
    // Read as the daemon and libflatpak will read it; one they refuse shows nothing.
    const auto read = flatpak_ref::read(text.toStdString());
    if (!read)
        return {};
    const flatpak_ref::Keys& keys = read.value();
    const QString name = QString::fromStdString(keys.name);
    const QString title = QString::fromStdString(keys.title);
    const QString url = QString::fromStdString(keys.url);
    return {title.isEmpty() ? name : title, name, url, !url.isEmpty() && keys.gpg_key.empty()};
}

}  // namespace vorel::frontend::flatpakref
