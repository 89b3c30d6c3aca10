#include "libvorel/body_length.h"

namespace vorel {

bool body_is_complete(const QVariant& content_length, qint64 received) {
    if (!content_length.isValid())
        return true;
    bool ok = false;
    const qint64 announced = content_length.toLongLong(&ok);
    return !ok || received >= announced;
}

}  // namespace vorel
