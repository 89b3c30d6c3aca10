// The graphical program's Flatpak reference reader (the confirmation page's title, name and
// address) on any text: it never fails, no value holds a line break, and the title is the name
// whenever the reference gives no title of its own.
#include <QString>

#include "fuzz_support.h"
#include "vorel-frontend/pages/install_reference/flatpakref_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto info = vorel::frontend::flatpakref::parse_flatpakref(text);
    for (const QString* value : {&info.title, &info.name, &info.url}) {
        VOREL_FUZZ_CHECK(!value->contains(QLatin1Char('\n')));
    }
    VOREL_FUZZ_CHECK(!info.title.isEmpty() || info.name.isEmpty());
    return 0;
}
