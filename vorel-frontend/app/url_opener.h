#pragma once

#include <QString>

namespace vorel::frontend {

// Hands a web link to the desktop's opener (`xdg-open`, no shell, not waited for). Links come
// from catalogue data, so only http and https links with a host are passed on; anything else is
// ignored. Returns whether the opener was started.
bool open_url(const QString& link);

}  // namespace vorel::frontend
