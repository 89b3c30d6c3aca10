#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

#include "libvorel/http_fetch.h"

// Flatpak reference files (the key-value text a "flatpak+https://" address serves), read by the
// window for its confirmation page and by the daemon to install from.
namespace vorel::flatpak_ref {

// The largest reference fetched; real ones are a few kilobytes.
inline constexpr qsizetype kMaxReferenceBytes = 1024 * 1024;
// A download that receives nothing for this long is given up.
inline constexpr std::chrono::milliseconds kReferenceStallLimit{30000};

// The keys either program acts on. Read line by line, each line trimmed (a "\r" before the "\n"
// goes with the other surrounding white space); a key must start the line, letter case counts,
// a later line replaces an earlier one, every other line is ignored. Absent keys are empty.
struct Keys {
    QString name;                 // "Name="
    QString title;                // "Title="
    QString url;                  // "Url="
    QString gpg_key;              // "GPGKey=" (Base64)
    QString suggest_remote_name;  // "SuggestRemoteName="
};
Keys read(const QString& text);

// GET of a reference: http or https only, at most kMaxReferenceBytes, given up after
// `stall_limit` without data (connecting included), stopped through `cancel`.
QCoro::Task<http::Fetched> download(QUrl url, std::chrono::milliseconds stall_limit,
                                    http::CancelHook cancel = {});

}  // namespace vorel::flatpak_ref
