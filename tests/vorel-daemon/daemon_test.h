#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <ostream>

#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-daemon/bus_client.h"
#include "tests/vorel-daemon/daemon_process.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vorel::test {

// A package record as the bus writes it, every key present.
inline nlohmann::ordered_json package_json(const std::string& id, const std::string& name,
                                           const std::string& provider,
                                           const std::string& description = "") {
    return nlohmann::ordered_json{{"id", id},
                                  {"name", name},
                                  {"version", "1.0"},
                                  {"description", description},
                                  {"provider", provider},
                                  {"installed", false},
                                  {"icon_url", nullptr},
                                  {"remote", nullptr},
                                  {"screenshots", nlohmann::json::array()}};
}

// A fresh environment and private bus, one daemon on it and a client of it.
class DaemonTest : public ::testing::Test {
protected:
    void start(DaemonProcess::Options options = {}) {
        daemon_ = std::make_unique<DaemonProcess>(std::move(options));
        ASSERT_TRUE(daemon_->wait_until_serving())
            << daemon_->output().toStdString() << daemon_->errors().toStdString();
        // Signals are watched on a second connection, which never blocks on a call.
        client_ = std::make_unique<BusClient>(
            QDBusConnection::sessionBus(),
            QDBusConnection::connectToBus(bus_.address(), QStringLiteral("signal-watcher")));
    }
    void start_scripted(nlohmann::json script) {
        DaemonProcess::Options options;
        options.scripted = true;
        options.script = std::move(script);
        start(std::move(options));
    }
    // Output lines of the daemon that contain `text`.
    int count_lines(const QString& text) { return daemon_->output().count(text); }

    TempEnv env_;
    PrivateBus bus_;
    std::unique_ptr<DaemonProcess> daemon_;
    std::unique_ptr<BusClient> client_;
};

}  // namespace vorel::test
