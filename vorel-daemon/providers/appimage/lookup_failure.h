#pragma once

#include <QDateTime>
#include <memory>
#include <optional>
#include <string>

#include "vorel-daemon/providers/appimage/github_client.h"

namespace vorel::daemon::providers::appimage {

// Whether GitHub refused the request for its rate limits, as its documentation describes them:
// 429, or 403 with "x-ratelimit-remaining: 0" (the primary limit), or 403 with "retry-after" or
// whose message speaks of a rate limit (the secondary limit, which leaves requests remaining).
bool is_rate_limited(const HttpAnswer& answer);

// Why a GitHub request got no usable answer: no answer at all (the client's error), a rate limit
// with the time GitHub gives for trying again, a failure on GitHub's side (5xx), or any other
// refusal (a status outside 200 to 299) with the message GitHub sent. Nothing for a success, and
// for 404, which says that nothing is there. `now` dates a reset time.
std::optional<std::string> lookup_failure(const HttpAnswer& answer,
                                          const QDateTime& now = QDateTime::currentDateTimeUtc());

// Why a successful answer is of no use: it is not the JSON that GitHub documents for it.
std::string unreadable_answer();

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
