#include "libvorel/http_transfer.h"

#include <QPointer>
#include <utility>

#include "libvorel/curl_loop.h"
#include "libvorel/http_status.h"

namespace vorel::http {

namespace {

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The codes callers know these statuses by (Qt's network error codes).
constexpr std::pair<int, QNetworkReply::NetworkError> kStatusErrors[] = {
    {401, QNetworkReply::AuthenticationRequiredError},
    {403, QNetworkReply::ContentAccessDenied},
    {404, QNetworkReply::ContentNotFoundError},
    {405, QNetworkReply::ContentOperationNotPermittedError},
    {409, QNetworkReply::ContentConflictError},
    {410, QNetworkReply::ContentGoneError},
    {500, QNetworkReply::InternalServerError},
    {501, QNetworkReply::OperationNotImplementedError},
    {503, QNetworkReply::ServiceUnavailableError},
};

QNetworkReply::NetworkError status_error(int status) {
    for (const auto& [code, error] : kStatusErrors) {
        if (code == status)
            return error;
    }
    if (status >= 400 && status <= 499)
        return QNetworkReply::UnknownContentError;
    if (status >= 500 && status <= 599)
        return QNetworkReply::UnknownServerError;
    return QNetworkReply::NoError;
}

QNetworkReply::NetworkError transport_error(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return QNetworkReply::ConnectionRefusedError;
        case CURLE_COULDNT_RESOLVE_HOST:
            return QNetworkReply::HostNotFoundError;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return QNetworkReply::ProxyNotFoundError;
        case CURLE_OPERATION_TIMEDOUT:
            return QNetworkReply::TimeoutError;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return QNetworkReply::SslHandshakeFailedError;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return QNetworkReply::RemoteHostClosedError;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return QNetworkReply::ProtocolUnknownError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return QNetworkReply::ProtocolFailure;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

std::string rate_text(const FetchOptions::MinRate& rate) {
    const qint64 per_second = rate.bytes_per_second;
    const std::string speed = per_second % 1024 == 0 ? std::to_string(per_second / 1024) + " KiB/s"
                                                     : std::to_string(per_second) + " bytes/s";
    return "less than " + speed + " over " + limit_text(rate.window);
}

QString header_too_large(qint64 max_header_bytes) {
    return QStringLiteral("the answer's header is larger than %1 KiB").arg(max_header_bytes / 1024);
}

}  // namespace

Transfer::Transfer(QUrl url, FetchOptions options)
    : url_(std::move(url)), options_(std::move(options)) {
    bool user_agent = false;
    curl_slist* list = nullptr;
    for (const auto& [name, value] : options_.headers) {
        user_agent = user_agent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        list = curl_slist_append(list, (name + ": " + value).constData());
    }
    // Some services refuse a request that names no client.
    if (!user_agent)
        list = curl_slist_append(list, "User-Agent: Mozilla/5.0");
    request_headers_.reset(list);

    stall_.setSingleShot(true);
    total_.setSingleShot(true);
    connect(&stall_, &QTimer::timeout, this, [this] {
        // Held back by a reader that has not made room yet: the server is not the one stalling.
        if (paused_)
            alive();
        else
            abort(Fetched::Outcome::Stalled);
    });
    connect(&total_, &QTimer::timeout, this, [this] { abort(Fetched::Outcome::TimedOut); });
    connect(&rate_, &QTimer::timeout, this, [this] { check_rate(); });
    alive();
    if (options_.total)
        total_.start(*options_.total);
    if (options_.min_rate && options_.min_rate->window.count() > 0)
        rate_.start(options_.min_rate->window);
    start_hop();
}

Transfer::~Transfer() {
    stop_hop();
}

void Transfer::start_hop() {
    hop_ = {};
    header_bytes_ = 0;
    redirect_.reset();
    error_buffer_[0] = '\0';

    easy_.reset(curl_easy_init());
    CURL* easy = easy_.get();
    const QByteArray address = url_.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Each hop is checked against the address rule before it is asked for.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy from the environment: the programs never used one.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended while its host name is still being looked up lets the lookup thread
    // finish alone: otherwise removing it waits for the lookup on this (the event loop's)
    // thread, for as long as a slow DNS server takes.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers_.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    CurlLoop::current().add(easy, [this](CURLcode code) { hop_done(code); });
}

void Transfer::stop_hop() {
    if (!easy_)
        return;
    CurlLoop::current().remove(easy_.get());
    easy_.reset();
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->header_line(
        QByteArray(data, static_cast<qsizetype>(size * count)));
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->body_chunk(data, size * count);
}

size_t Transfer::header_line(QByteArray line) {
    const size_t length = static_cast<size_t>(line.size());
    alive();
    moved_bytes_ += line.size();
    header_bytes_ += line.size();
    if (header_bytes_ > options_.max_header_bytes) {
        header_too_large_ = true;
        return 0;
    }
    if (head_)  // trailers after a chunked body
        return length;
    line = line.trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer: an interim one (100 Continue) or the one after it.
        const QList<QByteArray> parts = line.split(' ');
        const qsizetype reason_at =
            parts.size() > 2 ? line.indexOf(' ', line.indexOf(' ') + 1) : -1;
        hop_ = {};
        hop_.status = parts.size() > 1 ? parts[1].toInt() : 0;
        hop_.reason = reason_at < 0 ? QByteArray() : line.mid(reason_at + 1).trimmed();
        return length;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return length;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        hop_.headers.append({line.left(colon).trimmed(), value});
        if (name == "content-type") {
            hop_.content_type = value;
        } else if (name == "location") {
            hop_.location = value;
        } else if (name == "content-length") {
            bool number = false;
            const qint64 announced = value.toLongLong(&number);
            if (number && announced >= 0)
                hop_.length = announced;
        }
        return length;
    }
    // The end of one answer's header.
    if (hop_.status >= 100 && hop_.status < 200)
        return length;
    if (is_redirect(hop_.status) && !hop_.location.isEmpty()) {
        // Its body is not read: the next hop is asked for instead.
        redirect_ = url_.resolved(QUrl::fromEncoded(hop_.location));
        return 0;
    }
    state_.status = hop_.status;
    state_.reason = reason_phrase(hop_.status, QVariant(QString::fromLatin1(hop_.reason)));
    state_.content_type = hop_.content_type;
    state_.headers = hop_.headers;
    state_.error = status_error(hop_.status);
    // An honest server's announced length stops it at once.
    if (hop_.length && *hop_.length > options_.max_bytes) {
        body_too_large_ = true;
        return 0;
    }
    head_ = true;
    post(kHead);
    return length;
}

size_t Transfer::body_chunk(const char* data, size_t size) {
    alive();
    if (!head_)  // the body of an answer that was not taken (cannot happen: its header ended it)
        return 0;
    if (body_bytes_ + static_cast<qint64>(size) > options_.max_bytes) {
        body_too_large_ = true;
        return 0;
    }
    if (read_buffer_size_ > 0 && buffer_.size() >= read_buffer_size_) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    buffer_.append(data, static_cast<qsizetype>(size));
    body_bytes_ += static_cast<qint64>(size);
    moved_bytes_ += static_cast<qint64>(size);
    post(kRead);
    return size;
}

QByteArray Transfer::read_all() {
    QByteArray taken = std::exchange(buffer_, QByteArray());
    if (paused_ && easy_) {
        paused_ = false;
        // What was held back is handed over inside this call: a refusal here (the size limit
        // crossed) ends the hop now, as it would inside the loop; the loop would never say so.
        const CURLcode resumed = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        if (resumed != CURLE_OK) {
            stop_hop();
            hop_done(resumed);
        }
    }
    return taken;
}

void Transfer::hop_done(CURLcode code) {
    // The loop has let go of the handle; this hop's connection is closed unless it was whole.
    easy_.reset();
    if (redirect_) {
        const QUrl target = *redirect_;
        if (++redirects_ > options_.max_redirects) {
            fail(QNetworkReply::TooManyRedirectsError,
                 QStringLiteral("more than %1 redirects").arg(options_.max_redirects));
            return;
        }
        // Nor from https down to plain http elsewhere, whatever the rule: what was asked for
        // over a secure connection is not handed over an open one.
        const bool downgrade =
            url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (!is_permitted(target, options_.policy) ||
            (downgrade && options_.policy == AddressPolicy::Web)) {
            fail(QNetworkReply::InsecureRedirectError,
                 QStringLiteral("redirected to an address that is not permitted: %1")
                     .arg(target.toString()));
            return;
        }
        url_ = target;
        start_hop();
        return;
    }
    if (body_too_large_) {
        state_.outcome = Fetched::Outcome::TooLarge;
        state_.error_text = QString::fromStdString(answer_too_large(options_.max_bytes));
        finish();
        return;
    }
    if (header_too_large_) {
        fail(QNetworkReply::ProtocolFailure, header_too_large(options_.max_header_bytes));
        return;
    }
    if (code == CURLE_OK && head_) {
        state_.complete = true;
        finish();
        return;
    }
    // A body cut short of its announced length is still an answer, only not a whole one.
    if (code == CURLE_PARTIAL_FILE && head_) {
        state_.error_text = QString::fromUtf8(error_buffer_);
        finish();
        return;
    }
    QString text = QString::fromUtf8(error_buffer_);
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    // A header cut off by its own size (one line that never ends) is curl's to notice.
    if (!head_ && hop_.status != 0 && code == CURLE_OUT_OF_MEMORY)
        text = header_too_large(options_.max_header_bytes);
    fail(transport_error(code), text);
}

void Transfer::fail(QNetworkReply::NetworkError error, QString text) {
    state_.error = error;
    state_.error_text = std::move(text);
    if (!head_)
        state_.status.reset();
    finish();
}

void Transfer::abort(Fetched::Outcome why) {
    if (finished_)
        return;
    stop_hop();
    state_.outcome = why;
    state_.error = QNetworkReply::OperationCanceledError;
    switch (why) {
        case Fetched::Outcome::Stalled:
            state_.error_text = QString::fromStdString(
                "nothing received for " +
                limit_text(options_.stall.value_or(std::chrono::milliseconds(0))));
            break;
        case Fetched::Outcome::TimedOut:
            state_.error_text = QString::fromStdString(
                "no complete answer within " +
                limit_text(options_.total.value_or(std::chrono::milliseconds(0))));
            break;
        case Fetched::Outcome::TooSlow:
            state_.error_text = QString::fromStdString(
                rate_text(options_.min_rate.value_or(FetchOptions::MinRate{})));
            break;
        case Fetched::Outcome::TooLarge:
            state_.error_text = QString::fromStdString(answer_too_large(options_.max_bytes));
            break;
        default:
            state_.error_text = QStringLiteral("Operation canceled");
            break;
    }
    finish();
}

void Transfer::finish() {
    finished_ = true;
    stall_.stop();
    total_.stop();
    rate_.stop();
    post(kFinish);
}

void Transfer::alive() {
    if (options_.stall && !finished_)
        stall_.start(*options_.stall);
}

void Transfer::check_rate() {
    const qint64 moved = moved_bytes_ - rate_mark_;
    rate_mark_ = moved_bytes_;
    // Bytes held back because the reader is busy are the reader's delay, not the line's.
    const FetchOptions::MinRate& rate = *options_.min_rate;
    if (!paused_ && moved < rate.bytes_per_second * rate.window.count() / 1000)
        abort(Fetched::Outcome::TooSlow);
}

void Transfer::post(Pending what) {
    pending_ |= what;
    if (posted_)
        return;
    posted_ = true;
    QMetaObject::invokeMethod(this, &Transfer::deliver, Qt::QueuedConnection);
}

void Transfer::deliver() {
    posted_ = false;
    const unsigned pending = std::exchange(pending_, 0U);
    const QPointer<Transfer> self(this);
    if (pending & kHead)
        Q_EMIT head_received();
    if (self && (pending & kRead))
        Q_EMIT ready_read();
    if (self && (pending & kFinish))
        Q_EMIT finished();
}

}  // namespace vorel::http
