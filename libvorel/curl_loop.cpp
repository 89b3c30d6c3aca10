#include "libvorel/curl_loop.h"

#include <QSocketNotifier>
#include <mutex>

namespace vorel::http {

// The two notifiers of one socket. They are deleted from the event loop: curl can give a socket
// up while one of them is delivering its signal.
struct CurlLoop::Watch {
    Watch(CurlLoop& loop, curl_socket_t socket)
        : read(new QSocketNotifier(socket, QSocketNotifier::Read)),
          write(new QSocketNotifier(socket, QSocketNotifier::Write)) {
        QObject::connect(read, &QSocketNotifier::activated, &loop,
                         [&loop, socket] { loop.act(socket, CURL_CSELECT_IN); });
        QObject::connect(write, &QSocketNotifier::activated, &loop,
                         [&loop, socket] { loop.act(socket, CURL_CSELECT_OUT); });
    }
    ~Watch() {
        for (QSocketNotifier* notifier : {read, write}) {
            notifier->setEnabled(false);
            notifier->disconnect();
            notifier->deleteLater();
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    QSocketNotifier* read;
    QSocketNotifier* write;
};

CurlLoop& CurlLoop::current() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local std::unique_ptr<CurlLoop> loop;
    if (!loop)
        loop.reset(new CurlLoop);
    return *loop;
}

CurlLoop::CurlLoop() : multi_(curl_multi_init()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlLoop::on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlLoop::on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlLoop::~CurlLoop() {
    for (const auto& [easy, done] : running_)
        curl_multi_remove_handle(multi_, easy);
    running_.clear();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi_);
    watches_.clear();
}

void CurlLoop::add(CURL* easy, Done done) {
    running_[easy] = std::move(done);
    curl_multi_add_handle(multi_, easy);
}

void CurlLoop::remove(CURL* easy) {
    if (running_.erase(easy) == 0)
        return;
    curl_multi_remove_handle(multi_, easy);
}

int CurlLoop::on_socket(CURL*, curl_socket_t socket, int what, void* data, void*) {
    auto& loop = *static_cast<CurlLoop*>(data);
    if (what == CURL_POLL_REMOVE) {
        loop.watches_.erase(socket);
        return 0;
    }
    auto& watch = loop.watches_[socket];
    if (!watch)
        watch = std::make_unique<Watch>(loop, socket);
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlLoop::on_timer(CURLM*, long timeout_ms, void* data) {
    auto& loop = *static_cast<CurlLoop*>(data);
    if (timeout_ms < 0)
        loop.timer_.stop();
    else
        loop.timer_.start(static_cast<int>(std::min<long>(timeout_ms, 24L * 3600 * 1000)));
    return 0;
}

void CurlLoop::act(curl_socket_t socket, int events) {
    int still_running = 0;
    curl_multi_socket_action(multi_, socket, events, &still_running);
    collect();
}

void CurlLoop::collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = running_.find(easy);
        if (found == running_.end())
            continue;
        Done done = std::move(found->second);
        running_.erase(found);
        curl_multi_remove_handle(multi_, easy);
        done(result);
    }
}

}  // namespace vorel::http
