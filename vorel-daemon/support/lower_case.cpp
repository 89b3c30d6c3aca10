#include "vorel-daemon/support/lower_case.h"

#include <QString>

namespace vorel::daemon::providers {

std::string lower_case(std::string_view text) {
    std::string out(text);
    bool ascii = true;
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z')
            c = static_cast<char>(u + ('a' - 'A'));
    }
    if (ascii)
        return out;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdString();
}

}  // namespace vorel::daemon::providers
