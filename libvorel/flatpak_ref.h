#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <string>
#include <string_view>

#include "libvorel/http_fetch.h"
#include "libvorel/result.h"

// Flatpak reference files (the key-value text a "flatpak+https://" address serves), read by the
// window for its confirmation page and by the daemon to install from.
namespace vorel::flatpak_ref {

// The largest reference fetched; real ones are a few kilobytes.
inline constexpr qsizetype kMaxReferenceBytes = 1024 * 1024;
// A download that receives nothing for this long is given up.
inline constexpr std::chrono::milliseconds kReferenceStallLimit{30000};

// The keys either program acts on, read as libflatpak reads them: the reference is a key file
// (GLib's reader) and the keys are those of its group "[Flatpak Ref]". So blanks or tabs around
// '=' and at the start of a value are no part of it, escapes such as "\s" are read, a later key
// replaces an earlier one, and a key spelt in other letter case or in another group is another
// key. Absent keys are empty.
struct Keys {
    std::string name;                 // Name
    std::string title;                // Title
    std::string url;                  // Url
    std::string gpg_key;              // GPGKey: Base64, without the blanks around it
    std::string suggest_remote_name;  // SuggestRemoteName
};

// The keys of the reference `bytes`, or why the key-file reader refuses it: text that is no key
// file (a line that is no group, key or comment, a key before the first group), or one of the
// keys above whose value is not text (not UTF-8, say).
Expected<Keys, std::string> read(std::string_view bytes);

// GET of a reference: http or https only, at most kMaxReferenceBytes, given up after
// `stall_limit` without data (connecting included), stopped through `cancel`.
QCoro::Task<http::Fetched> download(QUrl url, std::chrono::milliseconds stall_limit,
                                    http::CancelHook cancel = {});

}  // namespace vorel::flatpak_ref
