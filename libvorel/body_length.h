#pragma once

#include <QVariant>
#include <QtGlobal>

namespace vorel {

// Whether an HTTP body of `received` bytes is all the server announced. `content_length` is the
// reply's Content-Length header as Qt parsed it (QNetworkRequest::ContentLengthHeader); without
// one, the end of the connection ends the body and any length is whole.
//
// Qt's HTTP client can finish a reply without an error when the server closes the connection
// before the announced length has arrived (it then takes the close for the end of a body of
// unknown length), so every download compares the length itself.
bool body_is_complete(const QVariant& content_length, qint64 received);

}  // namespace vorel
