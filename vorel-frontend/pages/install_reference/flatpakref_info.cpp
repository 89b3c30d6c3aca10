#include "vorel-frontend/pages/install_reference/flatpakref_info.h"

#include "libvorel/flatpak_ref.h"

namespace vorel::frontend::flatpakref {

FlatpakRefInfo parse_flatpakref(const QString& text) {
    const flatpak_ref::Keys keys = flatpak_ref::read(text);
    return {keys.title.isEmpty() ? keys.name : keys.title, keys.name, keys.url,
            !keys.url.isEmpty() && keys.gpg_key.isEmpty()};
}

}  // namespace vorel::frontend::flatpakref
