#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_env.h"
#include "vorel-daemon/providers/progress.h"

namespace vorel::test {

// Runs `flatpak args...` as an independent peer; fails the test with its output when it fails.
QString flatpak_ok(const QStringList& args);

// The user installation's applications as "id<TAB>version<TAB>origin" lines.
QString flatpak_user_apps();

// Builds the fixture repository into <env root>/<name> with `options`; fails the test on error.
QString build_fixture(const TempEnv& env, const QStringList& options = {},
                      const QString& name = QStringLiteral("fixture"));

// Adds `url` as a --no-gpg-verify remote to the user (or system) installation and fetches its
// AppStream data, so the catalogue knows its apps. Call before the first provider call: the
// catalogue is read once per process.
void add_remote(const QString& name, const QString& url, bool system = false);

namespace detail {
template <class T>
QCoro::Task<> store_result(QCoro::Task<T> task, std::optional<T>& out, QEventLoop& loop) {
    out.emplace(co_await std::move(task));
    loop.quit();
}
}  // namespace detail

// Runs the event loop until `task` has finished and returns its result (QCoro::waitFor needs a
// default-constructible result).
template <class T>
T wait(QCoro::Task<T> task) {
    std::optional<T> out;
    QEventLoop loop;
    auto runner = detail::store_result(std::move(task), out, loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

// A task started now whose result is collected later, so a test can look around while it runs.
template <class T>
class Pending {
public:
    explicit Pending(QCoro::Task<T> task) : runner_(store(std::move(task), out_)) {}
    bool done() const { return out_->has_value(); }
    // Spins the event loop until the task has finished.
    T take() {
        if (!done()) {
            QEventLoop loop;
            *quit_ = [&loop] { loop.quit(); };
            loop.exec();
        }
        return std::move(**out_);
    }

private:
    static QCoro::Task<> store(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out,
                               std::shared_ptr<std::function<void()>> quit) {
        out->emplace(co_await std::move(task));
        if (*quit)
            (*quit)();
    }
    QCoro::Task<> store(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
        return store(std::move(task), std::move(out), quit_);
    }
    std::shared_ptr<std::optional<T>> out_ = std::make_shared<std::optional<T>>();
    std::shared_ptr<std::function<void()>> quit_ = std::make_shared<std::function<void()>>();
    QCoro::Task<> runner_;
};

// The receiving end of a progress channel that records what arrives.
class ProgressLog {
public:
    ProgressLog();
    daemon::providers::ProgressSender sender() { return receiver_->sender(); }
    const std::vector<std::uint8_t>& values() const { return *values_; }
    bool closed() const { return *closed_; }

private:
    std::shared_ptr<std::vector<std::uint8_t>> values_ =
        std::make_shared<std::vector<std::uint8_t>>();
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
    std::unique_ptr<daemon::providers::ProgressReceiver> receiver_;
};

// Spins the event loop until `done` holds or `timeout_ms` passes; returns `done()`.
bool spin_until(const std::function<bool()>& done, int timeout_ms);

}  // namespace vorel::test
