// The graphical program's Flatpak reference reader (the confirmation page's title, name and
// address) on any text: it never fails, and the title is the name whenever the reference gives no
// title of its own.
#include <QString>

#include "fuzz_support.h"
#include "vorel-frontend/pages/install_reference/flatpakref_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto info = vorel::frontend::flatpakref::parse_flatpakref(text);
    VOREL_FUZZ_CHECK(!info.title.isEmpty() || info.name.isEmpty());
    VOREL_FUZZ_CHECK(!info.unsigned_repository || !info.url.isEmpty());
    return 0;
}
