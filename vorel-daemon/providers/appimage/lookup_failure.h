#pragma once

#include <QDateTime>
#include <memory>
#include <optional>
#include <string>

#include "vorel-daemon/providers/appimage/github_client.h"

namespace vorel::daemon::providers::appimage {

// Why a GitHub request got no usable answer for now: no answer at all (the client's error), a
// rate limit (429, or 403 with "X-RateLimit-Remaining: 0" or "Retry-After", as GitHub documents
// them) with the time it gives for trying again, or a failure on GitHub's side (5xx). Nothing for
// any other answer, which may still say that nothing is there (404). `now` dates a reset time.
std::optional<std::string> lookup_failure(const HttpAnswer& answer,
                                          const QDateTime& now = QDateTime::currentDateTimeUtc());

// Where the lookups of one check or update note the first reason one of them could not be made,
// so that "nothing found" is never told for "not asked".
struct LookupNote {
    std::optional<std::string> why;
    void note(const std::optional<std::string>& failure) {
        if (failure && !why)
            why = failure;
    }
};
using LookupNotes = std::shared_ptr<LookupNote>;

// Notes the failure, if any, where `notes` is given.
inline void note_failure(const LookupNotes& notes, const std::optional<std::string>& failure) {
    if (notes)
        notes->note(failure);
}

}  // namespace vorel::daemon::providers::appimage
