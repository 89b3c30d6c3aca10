// The daemon with scripted sources in place of the real ones, for tests only. The script is the
// JSON file named by VOREL_TEST_PROVIDERS: {"flatpak": {...}, "distrobox": {...}, "lutris": {...},
// "appimage": {...}} (see scripted_source.h).
#include <QFile>

#include "tests/vorel-daemon/bus/scripted_source.h"
#include "vorel-daemon/daemon.h"

namespace {

std::shared_ptr<vorel::daemon::providers::MultiProvider> make_scripted_dispatcher() {
    nlohmann::json script = nlohmann::json::object();
    QFile file(qEnvironmentVariable("VOREL_TEST_PROVIDERS"));
    if (file.open(QIODevice::ReadOnly)) {
        script = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (script.is_discarded())
            script = nlohmann::json::object();
    }
    auto source = [&](const char* name) {
        return std::make_shared<vorel::test::ScriptedSource>(
            name, script.value(name, nlohmann::json::object()));
    };
    using vorel::daemon::providers::MultiProvider;
    return std::make_shared<MultiProvider>(MultiProvider::Sources{
        source("flatpak"), source("distrobox"), source("lutris"), source("appimage")});
}

}  // namespace

int main(int argc, char** argv) {
    return vorel::daemon::daemon_main(argc, argv, make_scripted_dispatcher);
}
