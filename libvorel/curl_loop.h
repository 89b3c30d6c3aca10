#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace vorel::http {

// libcurl's multi interface driven by the calling thread's Qt event loop: the sockets curl asks
// about are watched by socket notifiers, its timeouts by one timer. Every transfer of a thread
// goes through that thread's one loop, so a transfer costs neither a thread nor a client of its
// own, and no transfer waits for another (no limit of connections per host).
class CurlLoop : public QObject {
    Q_OBJECT
public:
    // Called once the transfer has ended by itself, with curl's result; never from inside a curl
    // callback, so it may remove and free the handle.
    using Done = std::function<void(CURLcode)>;

    // The loop of the calling thread, made on first use.
    static CurlLoop& current();

    ~CurlLoop() override;
    CurlLoop(const CurlLoop&) = delete;
    CurlLoop& operator=(const CurlLoop&) = delete;

    // Starts `easy`; `done` is called when it ends by itself. The handle stays the caller's.
    void add(CURL* easy, Done done);
    // Stops `easy` at once (its connection is closed unless the answer was whole) and forgets
    // its `done`. Never call this from inside a curl callback.
    void remove(CURL* easy);

private:
    CurlLoop();
    struct Watch;

    static int on_socket(CURL* easy, curl_socket_t socket, int what, void* loop, void* watch);
    static int on_timer(CURLM* multi, long timeout_ms, void* loop);
    void act(curl_socket_t socket, int events);
    void collect();

    CURLM* multi_ = nullptr;
    QTimer timer_;
    std::map<curl_socket_t, std::unique_ptr<Watch>> watches_;
    std::map<CURL*, Done> running_;
};

}  // namespace vorel::http
