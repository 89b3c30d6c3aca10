#pragma once

#include <QString>

namespace vorel::frontend::web_links {

// Whether a link from catalogue data may be handed to the desktop's opener: only http and https
// links that name a host. Anything else (file:, a bare path, an option-like "-x") is refused.
bool is_openable_url(const QString& link);

// Whether a download address may be fetched: http or https with a host.
bool is_web_address(const QString& address);

}  // namespace vorel::frontend::web_links
