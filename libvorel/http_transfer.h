#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

#include "libvorel/http_fetch.h"

namespace vorel::http {

// One GET under FetchOptions on the calling thread's curl loop, for a body read as it arrives
// (`fetch` holds the whole body instead). Redirects are followed by hand, each hop checked
// against the options' address rule; the header of each answer is bounded; every limit of the
// options ends it with its outcome and closes its connection at once. Its signals come from the
// event loop, never from inside the network library, so a receiver may delete the transfer.
// The caller checks the first address (is_permitted) before starting it.
class Transfer : public QObject {
    Q_OBJECT
public:
    Transfer(QUrl url, FetchOptions options);
    ~Transfer() override;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Keeps at most about this much of the body waiting to be read; beyond it the server is not
    // read until read_all() makes room. 0 (the default) holds whatever arrives.
    void set_read_buffer_size(qint64 bytes) { read_buffer_size_ = bytes; }

    // The status line and header of the final answer (after the redirects) are in.
    bool has_status() const { return state_.status.has_value() && head_; }
    bool is_finished() const { return finished_; }
    // What has arrived of the body since the last call.
    QByteArray read_all();
    // Ends the transfer with `why` unless it has already ended.
    void abort(Fetched::Outcome why = Fetched::Outcome::Cancelled);
    // The outcome so far: status, reason, content type, errors, and, once finished, how it ended
    // and whether the body is whole. Its body is left empty.
    const Fetched& state() const { return state_; }

Q_SIGNALS:
    void head_received();
    void ready_read();
    void finished();

private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    enum Pending : unsigned { kHead = 1, kRead = 2, kFinish = 4 };

    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    size_t header_line(QByteArray line);
    size_t body_chunk(const char* data, size_t size);

    void start_hop();
    void hop_done(CURLcode code);
    void stop_hop();
    void fail(QNetworkReply::NetworkError error, QString text);
    void finish();
    void alive();
    void check_rate();
    void post(Pending what);
    void deliver();

    QUrl url_;
    FetchOptions options_;
    Fetched state_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, ListDeleter> request_headers_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    int redirects_ = 0;

    // The answer being read on this hop; an interim answer (100 Continue) is replaced by the
    // one after it.
    struct Answer {
        int status = 0;
        QByteArray reason;
        QByteArray content_type;
        QByteArray location;
        QList<QNetworkReply::RawHeaderPair> headers;
        std::optional<qint64> length;
    };
    Answer hop_;
    qint64 header_bytes_ = 0;
    bool header_too_large_ = false;
    bool body_too_large_ = false;
    std::optional<QUrl> redirect_;

    bool head_ = false;
    bool finished_ = false;
    QByteArray buffer_;
    qint64 read_buffer_size_ = 0;
    bool paused_ = false;
    qint64 body_bytes_ = 0;
    qint64 moved_bytes_ = 0;  // header and body, every hop: what the rate is measured on
    qint64 rate_mark_ = 0;

    QTimer stall_;
    QTimer total_;
    QTimer rate_;
    unsigned pending_ = 0;
    bool posted_ = false;
};

}  // namespace vorel::http
