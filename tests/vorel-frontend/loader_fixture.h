#pragma once

// What the loader tests share: a temporary home, a private session bus with the scripted daemon
// on it, a client proxy, the window, and builders for package lists and images.

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QThread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/client.h"
#include "libvorel/types.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-frontend/scripted_daemon.h"
#include "tests/vorel-frontend/wait.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::test {

// The window's page objects, as the tests read them.
using frontend::DetailPage;
using frontend::DownloadsPage;
using frontend::HomePage;
using frontend::InstallFilePage;
using frontend::InstallReferencePage;
using frontend::ListPage;
using frontend::PageId;
using frontend::SettingsPage;
using frontend::WindowState;

inline Package make_package(std::string id, std::string name, Provider provider,
                            bool installed = false) {
    Package p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.provider = provider;
    p.installed = installed;
    p.version = "1.0";
    p.description = "about " + p.id;
    return p;
}

inline QString json_of(const std::vector<Package>& packages) {
    return QString::fromStdString(vorel::to_json(packages));
}

// An image file's bytes: "PNG" or "JPEG", filled with one colour.
inline QByteArray image_bytes(int width, int height, const char* format = "PNG",
                              QColor color = QColor(200, 40, 40)) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline HttpResponse respond(int status, QByteArray body, int delay_ms = 0) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.delay_ms = delay_ms;
    return response;
}

class LoaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        daemon = std::make_unique<ScriptedDaemon>();
        ASSERT_TRUE(wait_for_bus_name(QString::fromLatin1(kBusName)));
        auto connected = QCoro::waitFor(vorel::connect());
        ASSERT_TRUE(connected.ok());
        proxy = std::move(connected).value();
        auto created = frontend::AppWindow::create();
        ASSERT_TRUE(created.ok());
        window = std::move(created).value();
    }

    frontend::AppWindowWeak weak() const { return window->as_weak(); }

    // Lets every update already posted to the window run: they run before one posted now.
    void drain_window_updates() {
        bool drained = false;
        ASSERT_TRUE(weak().post([&](frontend::AppWindow&) { drained = true; }));
        ASSERT_TRUE(wait_until([&] { return drained; }));
    }

    TempEnv env;
    PrivateBus bus;
    std::unique_ptr<ScriptedDaemon> daemon;
    std::optional<VorelDaemonProxy> proxy;
    std::unique_ptr<frontend::AppWindow> window;
};

}  // namespace vorel::test
