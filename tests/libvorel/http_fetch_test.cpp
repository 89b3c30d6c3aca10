// The one fetch of both programs against servers that misbehave as real ones do: redirects, an
// endless header, a trickle, a server that never answers, and many slow requests to one host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "libvorel/http_fetch.h"
#include "libvorel/http_transfer.h"
#include "tests/support/http_test_server.h"

namespace vorel::test {
namespace {

// A host name whose lookups are held until the test lets them go, as a slow DNS server holds
// them: the network library looks names up on a thread of its own, through getaddrinfo below.
constexpr const char* kHeldHost = "held-lookup.vorel.test";

struct HeldLookups {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int left = 0;
    bool released = false;

    void enter() {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        // Bounded: a lookup nobody releases still ends.
        changed.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
        ++left;
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    int entered_count() {
        const std::lock_guard lock(mutex);
        return entered;
    }
    int left_count() {
        const std::lock_guard lock(mutex);
        return left;
    }
};

HeldLookups& held_lookups() {
    static HeldLookups lookups;
    return lookups;
}

}  // namespace
}  // namespace vorel::test

// Takes the place of the C library's getaddrinfo for the whole test program (the network
// library's reference makes the linker export this definition); every other name goes on to the
// real one.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    if (node && std::strcmp(node, vorel::test::kHeldHost) == 0) {
        vorel::test::held_lookups().enter();
        return EAI_NONAME;
    }
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace vorel::test {
namespace {

using namespace std::chrono_literals;
using http::Fetched;
using http::FetchOptions;
using Outcome = Fetched::Outcome;

Fetched fetch(const QString& url, FetchOptions options = {}) {
    return QCoro::waitFor(http::fetch(QUrl(url), std::move(options)));
}

// Runs the event loop until `done` holds or a generous deadline passes.
template <typename Condition>
bool wait_until(Condition done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

HttpResponse ok(const QByteArray& body) {
    HttpResponse response;
    response.body = body;
    return response;
}

// Every redirect status is followed, under either address rule, to the answer at its end; a
// relative target is read against the hop that sent it.
TEST(HttpFetch, RedirectsAreFollowed) {
    HttpTestServer server;
    server.route("/file", ok("payload"));
    for (int status : {301, 302, 303, 307, 308}) {
        for (auto policy : {http::AddressPolicy::Web, http::AddressPolicy::SecureOrLoopback}) {
            server.route("/asset", HttpResponse::redirect(status, server.url("/hop")));
            server.route("/hop", HttpResponse::redirect(status, "/file"));
            FetchOptions options;
            options.policy = policy;
            const Fetched fetched = fetch(server.url("/asset"), options);
            EXPECT_TRUE(fetched.answered()) << status << " " << fetched.error_text.toStdString();
            EXPECT_EQ(fetched.status, 200) << status;
            EXPECT_EQ(fetched.body, "payload") << status;
        }
    }
}

// Each hop is checked against the fetch's address rule, and a chain (a loop, say) ends after a
// bounded number of hops with a clear error; neither is mistaken for an answer.
TEST(HttpFetch, RedirectsAreCheckedAndBounded) {
    HttpTestServer server;
    const struct {
        const char* what;
        QString location;
        const char* error;
    } cases[] = {
        {"plain http elsewhere", "http://example.org/x",
         "redirected to an address that is not permitted"},
        {"a local file", "file:///etc/passwd", "redirected to an address that is not permitted"},
        {"a loop", "/loop", "more than 3 redirects"},
    };
    server.route("/loop", HttpResponse::redirect(302, "/loop"));
    for (const auto& c : cases) {
        server.route("/start", HttpResponse::redirect(302, c.location));
        FetchOptions options;
        options.policy = http::AddressPolicy::SecureOrLoopback;
        options.max_redirects = 3;
        const Fetched fetched = fetch(server.url("/start"), options);
        EXPECT_FALSE(fetched.answered()) << c.what;
        EXPECT_TRUE(fetched.transport_failed()) << c.what;
        EXPECT_TRUE(fetched.error_text.startsWith(QString::fromLatin1(c.error)))
            << c.what << ": " << fetched.error_text.toStdString();
    }
    EXPECT_EQ(server.count("/loop"), 3);
}

// A header that never ends, as one endless line or as lines without end, ends the fetch with a
// clear error once it passes a sane size (64 KiB), and the connection goes with it. The bound is
// the fetch's own: headers between it and libcurl's limit of one line (100 KiB) are refused too,
// and one just under it is read, whether it is one long line or many.
TEST(HttpFetch, EndlessHeaderIsGivenUp) {
    constexpr qsizetype kKiB = 1024;
    // Extra header lines of `total` bytes in all ("name: value\r\n" each), one line or many.
    const auto header_of = [](qsizetype total, bool one_line) {
        HttpResponse response = ok("whole body");
        const qsizetype line = one_line ? total : kKiB;
        for (int i = 0; total > 0; ++i) {
            const QByteArray name = "X-Pad-" + QByteArray::number(i);
            const qsizetype size = std::min(line, total);
            const qsizetype value = size - name.size() - 4;  // ": " and "\r\n"
            response.headers.append({name, QByteArray(std::max<qsizetype>(value, 1), 'a')});
            total -= size;
        }
        return response;
    };
    HttpResponse one_endless;
    one_endless.flood = HttpResponse::Flood::OneHeader;
    HttpResponse endless_lines;
    endless_lines.flood = HttpResponse::Flood::HeaderLines;
    const struct {
        const char* what;
        HttpResponse response;
        bool refused;
    } cases[] = {
        {"one endless line", one_endless, true},
        {"endless lines", endless_lines, true},
        {"one line over 64 KiB", header_of(65 * kKiB, true), true},
        {"one line of 96 KiB", header_of(96 * kKiB, true), true},
        {"lines over 64 KiB", header_of(65 * kKiB, false), true},
        {"lines of 96 KiB", header_of(96 * kKiB, false), true},
        // The server's own lines (status, length, connection) fit in what is left.
        {"one line just under 64 KiB", header_of(64 * kKiB - 256, true), false},
        {"lines just under 64 KiB", header_of(64 * kKiB - 256, false), false},
    };
    HttpTestServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/ref", c.response);
        const Fetched fetched = fetch(server.url("/ref"));
        EXPECT_EQ(fetched.outcome, Outcome::Finished);
        if (c.refused) {
            EXPECT_TRUE(fetched.transport_failed());
            EXPECT_EQ(fetched.error_text.toStdString(),
                      "the answer's header is larger than 64 KiB");
        } else {
            EXPECT_TRUE(fetched.answered()) << fetched.error_text.toStdString();
            EXPECT_TRUE(fetched.complete);
            EXPECT_EQ(fetched.body, "whole body");
        }
        EXPECT_TRUE(wait_until([&] { return server.open_connections() == 0; }))
            << server.open_connections();
    }
}

// However a fetch ends before its answer is whole (stall, overall limit, minimum rate, size,
// cancel), it says why and its connection is closed at once, not kept for later.
TEST(HttpFetch, EveryEndReleasesTheConnection) {
    HttpTestServer server;
    HttpResponse trickle = ok("abc");
    trickle.trickle_ms = 20;
    trickle.without_length = true;
    server.route("/trickle", trickle);
    HttpResponse silent;
    silent.held = true;
    server.route("/silent", silent);
    server.route("/big", ok(QByteArray(64 * 1024, 'b')));

    const auto cancel_soon = [](std::function<void()> abort) -> std::shared_ptr<void> {
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, std::move(abort));
        timer->start(100);
        return timer;
    };
    struct Case {
        const char* what;
        const char* path;
        FetchOptions options;
        Outcome outcome;
    };
    std::vector<Case> cases;
    {
        FetchOptions o;
        o.stall = 200ms;
        cases.push_back({"silent server, stall limit", "/silent", o, Outcome::Stalled});
    }
    {
        FetchOptions o;
        o.total = 300ms;
        cases.push_back({"trickle, overall limit", "/trickle", o, Outcome::TimedOut});
    }
    {
        FetchOptions o;
        o.total.reset();
        o.min_rate = FetchOptions::MinRate{1024, 200ms};
        cases.push_back({"trickle, minimum rate", "/trickle", o, Outcome::TooSlow});
    }
    {
        FetchOptions o;
        o.max_bytes = 1000;
        cases.push_back({"body beyond the size", "/big", o, Outcome::TooLarge});
    }
    {
        FetchOptions o;
        o.cancel = cancel_soon;
        cases.push_back({"cancel", "/trickle", o, Outcome::Cancelled});
    }
    for (const Case& c : cases) {
        const Fetched fetched = fetch(server.url(c.path), c.options);
        EXPECT_EQ(fetched.outcome, c.outcome) << c.what;
        EXPECT_FALSE(fetched.error_text.isEmpty()) << c.what;
        EXPECT_TRUE(wait_until([&] { return server.open_connections() == 0; }))
            << c.what << ": " << server.open_connections() << " still open";
    }
}

// A fetch cancelled while its host name is still being looked up ends at once: neither the
// cancel nor the end waits for the lookup (a slow DNS server would freeze the caller's thread).
TEST(HttpFetch, CancelDoesNotWaitForTheLookup) {
    HeldLookups& lookups = held_lookups();
    std::function<void()> abort;
    FetchOptions options;
    options.cancel = [&abort](std::function<void()> hook) -> std::shared_ptr<void> {
        abort = std::move(hook);
        return std::make_shared<int>(0);
    };
    QCoro::Task<Fetched> task =
        http::fetch(QUrl(QStringLiteral("http://%1/x").arg(QLatin1String(kHeldHost))), options);
    ASSERT_TRUE(wait_until([&] { return lookups.entered_count() > 0; }));
    ASSERT_TRUE(abort);
    abort();
    const bool ended = wait_until([&] { return task.isReady(); });
    const bool still_held = lookups.left_count() == 0;
    lookups.release();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(still_held) << "the cancel waited for the lookup";
    EXPECT_EQ(QCoro::waitFor(std::move(task)).outcome, Outcome::Cancelled);
}

// Without any limit given, a fetch still ends: the overall limit is part of every fetch's
// options, a setting tests lower.
TEST(HttpFetch, EveryFetchHasAnOverallLimit) {
    qputenv("VOREL_HTTP_TIMEOUT", "0.3");
    const FetchOptions defaults;
    qunsetenv("VOREL_HTTP_TIMEOUT");
    ASSERT_EQ(defaults.total, std::chrono::milliseconds(300));
    EXPECT_EQ(FetchOptions().total, std::chrono::milliseconds(120000));

    HttpTestServer server;
    HttpResponse trickle;
    trickle.trickle_ms = 20;
    trickle.without_length = true;
    server.route("/trickle", trickle);
    const Fetched fetched = fetch(server.url("/trickle"), defaults);
    EXPECT_EQ(fetched.outcome, Outcome::TimedOut);
    EXPECT_EQ(fetched.error_text, "no complete answer within 300 ms");
}

// Many slow requests to one host hold up neither each other nor a quick one to the same host:
// there is no pool of a few connections per host to wait for.
TEST(HttpFetch, SlowRequestsDoNotBlockOthers) {
    HttpTestServer server;
    HttpResponse trickle;
    trickle.trickle_ms = 50;
    trickle.without_length = true;
    server.route("/slow", trickle);
    server.route("/quick", ok("here"));

    std::vector<QCoro::Task<Fetched>> slow;
    for (int i = 0; i < 8; ++i) {
        FetchOptions options;
        options.total = 3s;
        slow.push_back(http::fetch(QUrl(server.url("/slow")), options));
    }
    ASSERT_TRUE(wait_until([&] { return server.count("/slow") == 8; }));
    const Fetched quick = fetch(server.url("/quick"));
    EXPECT_TRUE(quick.answered());
    EXPECT_EQ(quick.body, "here");
    for (auto& task : slow)
        EXPECT_EQ(QCoro::waitFor(std::move(task)).outcome, Outcome::TimedOut);
}

// A lookup that cannot be made is a transport error with the library's text, not an answer.
TEST(HttpFetch, UnreachableServerIsATransportError) {
    quint16 closed_port = 0;
    {
        HttpTestServer gone;
        closed_port = gone.port();
    }
    const Fetched fetched = fetch(QStringLiteral("http://127.0.0.1:%1/x").arg(closed_port));
    EXPECT_EQ(fetched.outcome, Outcome::Finished);
    EXPECT_TRUE(fetched.transport_failed());
    EXPECT_EQ(fetched.error, QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(fetched.error_text.isEmpty());
    // The address rule is the caller's first check.
    EXPECT_EQ(fetch(QStringLiteral("file:///etc/passwd")).outcome, Outcome::Refused);
}

// Error statuses are answers with their bodies; a body cut short of its announced length is an
// answer that is not whole.
TEST(HttpFetch, StatusesAndCutBodies) {
    HttpTestServer server;
    HttpResponse missing = ok("gone");
    missing.status = 404;
    missing.without_reason = true;
    server.route("/missing", missing);
    HttpResponse cut = ok(QByteArray(10000, 'c'));
    cut.cut_after = 100;
    server.route("/cut", cut);

    const Fetched not_found = fetch(server.url("/missing"));
    EXPECT_TRUE(not_found.answered());
    EXPECT_FALSE(not_found.transport_failed());
    EXPECT_EQ(not_found.status, 404);
    EXPECT_EQ(not_found.reason, "Not Found");
    EXPECT_EQ(not_found.body, "gone");

    const Fetched partial = fetch(server.url("/cut"));
    EXPECT_EQ(partial.outcome, Outcome::Finished);
    EXPECT_EQ(partial.status, 200);
    EXPECT_FALSE(partial.complete);
    EXPECT_FALSE(partial.answered());
}

// A transfer read as it arrives holds at most about its read buffer: the server waits while the
// reader is busy.
TEST(HttpTransfer, ReadBufferBoundsWhatIsHeld) {
    HttpTestServer server;
    const QByteArray body(4 * 1024 * 1024, 'x');
    server.route("/file", ok(body));
    FetchOptions options;
    options.max_bytes = body.size();
    http::Transfer transfer(QUrl(server.url("/file")), options);
    transfer.set_read_buffer_size(64 * 1024);
    // Let the transfer run without reading for a while: what it holds stays near the buffer.
    QEventLoop idle;
    QTimer::singleShot(300, &idle, &QEventLoop::quit);
    idle.exec();
    QByteArray held = transfer.read_all();
    EXPECT_LE(held.size(), 64 * 1024 + CURL_MAX_WRITE_SIZE);
    QByteArray all = held;
    ASSERT_TRUE(wait_until([&] {
        all += transfer.read_all();
        return transfer.is_finished();
    }));
    all += transfer.read_all();
    EXPECT_TRUE(transfer.state().complete);
    EXPECT_EQ(all.size(), body.size());
}

// Data held back while the reader was busy and handed over when it makes room is counted
// against the size limit like any other: crossing it there ends the transfer as too large at
// once, not later as stalled. A compressed body delivers much more than one read of the line,
// so most of it is handed over on resuming; the server then sends nothing more (its last byte,
// only the checksum, is held), so nothing else can end the transfer.
TEST(HttpTransfer, SizeLimitHoldsForDataHeldBack) {
    HttpTestServer server;
    HttpResponse packed = ok(qCompress(QByteArray(1024 * 1024, '\0')).mid(4));
    packed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    packed.stall_after = packed.body.size() - 1;
    server.route("/packed", packed);
    FetchOptions options;
    options.max_bytes = 100 * 1024;
    options.stall = 2s;
    http::Transfer transfer(QUrl(server.url("/packed")), options);
    transfer.set_read_buffer_size(1);
    qint64 received = 0;
    ASSERT_TRUE(wait_until([&] {
        received += transfer.read_all().size();
        return transfer.is_finished();
    }));
    EXPECT_EQ(transfer.state().outcome, Outcome::TooLarge)
        << transfer.state().error_text.toStdString();
    EXPECT_EQ(transfer.state().error_text.toStdString(), http::answer_too_large(100 * 1024));
    EXPECT_LE(received, 100 * 1024);
}

}  // namespace
}  // namespace vorel::test
