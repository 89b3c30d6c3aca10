#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-frontend/scripted_daemon.h"
#include "tests/vorel-frontend/wait.h"
#include "vorel-frontend/app/startup.h"
#include "vorel-frontend/bus/daemon_calls.h"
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

// A real window (offscreen) driven by the controller's real start-up, on a private bus with or
// without the scripted daemon.
class ControllerTest : public ::testing::Test {
protected:
    // Call first in each test (or from SetUp of a derived fixture).
    void start(bool with_daemon, frontend::CommandLine command_line = {}) {
        if (with_daemon)
            daemon = std::make_unique<ScriptedDaemon>();
        auto created = frontend::AppWindow::create();
        ASSERT_TRUE(created.ok());
        window = std::move(created).value();
        state = frontend::set_up_window(
            *window, frontend::daemon_calls::connect_blocking(std::chrono::milliseconds(2000)),
            command_line);
        settle();
    }

    frontend::WindowState* ui() { return &window->state(); }

    bool helpers_has_proxy() {
        return state.shared_proxy->with(
            [](frontend::DaemonSession& session) { return session.proxy.has_value(); });
    }

    // Lets posted window updates and bus traffic run.
    void settle(int ms = 150) { spin_for(ms); }

    std::vector<frontend::TrackedTx> entries() {
        return state.tracked_transactions->with(
            [](frontend::TransactionList& list) { return list.entries(); });
    }

    frontend::PackageItem row(const QString& id, const QString& name, bool installed) {
        frontend::PackageItem item;
        item.id = id;
        item.name = name;
        item.installed = installed;
        return item;
    }

    TempEnv env;
    PrivateBus bus;
    std::unique_ptr<ScriptedDaemon> daemon;
    std::unique_ptr<frontend::AppWindow> window;
    frontend::handlers::ControllerState state;
};

}  // namespace vorel::test
