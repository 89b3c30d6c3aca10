#include "libvorel/flatpak_ref.h"

#include <glib.h>

namespace vorel::flatpak_ref {

namespace {

constexpr const char* kGroup = "Flatpak Ref";

}  // namespace

Expected<Keys, std::string> read(std::string_view bytes) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, &error))
        return std::string(error->message);
    Keys keys;
    const struct {
        const char* key;
        std::string Keys::*field;
    } known[] = {
        {"Name", &Keys::name},
        {"Title", &Keys::title},
        {"Url", &Keys::url},
        {"GPGKey", &Keys::gpg_key},
        {"SuggestRemoteName", &Keys::suggest_remote_name},
    };
    for (const auto& [key, field] : known) {
        g_autofree char* value = g_key_file_get_string(file, kGroup, key, &error);
        if (value) {
            // libflatpak strips the key's Base64 text before it decodes it.
            keys.*field = field == &Keys::gpg_key ? g_strstrip(value) : value;
            continue;
        }
        if (!g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND) &&
            !g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND))
            return std::string(error->message);
        g_clear_error(&error);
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
