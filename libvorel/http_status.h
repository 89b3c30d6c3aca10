#pragma once

#include <QString>
#include <QVariant>
#include <string_view>

namespace vorel {

// The standard reason phrase of an HTTP status code ("Not Found" for 404); empty for a code that
// has none.
std::string_view standard_reason_phrase(int status);

// The reason phrase to show for an answer: the one its status line carried, on one line, else the
// standard phrase of its code. `sent` is the reply's QNetworkRequest::HttpReasonPhraseAttribute,
// which is empty for every HTTP/2 answer (the protocol has no phrase), so that users read
// "404 Not Found" rather than a bare "404" whichever protocol the server chose.
QString reason_phrase(int status, const QVariant& sent);

}  // namespace vorel
