#include "libvorel/flatpak_ref.h"

#include <QStringList>

namespace vorel::flatpak_ref {

Keys read(const QString& text) {
    Keys keys;
    const struct {
        QLatin1String key;
        QString Keys::*field;
    } known[] = {
        {QLatin1String("Name="), &Keys::name},
        {QLatin1String("Title="), &Keys::title},
        {QLatin1String("Url="), &Keys::url},
        {QLatin1String("GPGKey="), &Keys::gpg_key},
        {QLatin1String("SuggestRemoteName="), &Keys::suggest_remote_name},
    };
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        for (const auto& [key, field] : known) {
            if (line.startsWith(key))
                keys.*field = line.mid(key.size());
        }
    }
    return keys;
}

QCoro::Task<http::Fetched> download(QUrl url, std::chrono::milliseconds stall_limit,
                                    http::CancelHook cancel) {
    http::FetchOptions options;
    options.stall = stall_limit;
    options.max_bytes = kMaxReferenceBytes;
    options.cancel = std::move(cancel);
    auto fetching = http::fetch(std::move(url), std::move(options));
    co_return co_await std::move(fetching);
}

}  // namespace vorel::flatpak_ref
