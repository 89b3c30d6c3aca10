#pragma once

#include <QtGlobal>
#include <memory>
#include <string>

class QNetworkReply;

namespace vorel::daemon::providers {

// The most of one answer from a web service (a game record, the curated list, a game page, a
// GitHub search or release list) that is held in memory. Real ones are a few hundred kilobytes.
inline constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

// Guards a reply whose body is read whole into memory: once the body is announced (by its
// Content-Length) or buffered beyond `limit` bytes, the reply is aborted, so that a server cannot
// make the daemon hold more than that. Ask `exceeded()` once the reply has finished: the reply
// then ends as aborted, and `message()` is the error to report.
class AnswerCap {
public:
    explicit AnswerCap(QNetworkReply* reply, qint64 limit = kMaxAnswerBytes);

    bool exceeded() const { return *exceeded_; }
    // "the answer is larger than 4 MiB"
    std::string message() const;

private:
    std::shared_ptr<bool> exceeded_ = std::make_shared<bool>(false);
    qint64 limit_;
};

}  // namespace vorel::daemon::providers
