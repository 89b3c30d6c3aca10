#include "vorel-daemon/daemon.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "libvorel/bus_names.h"
#include "vorel-daemon/appstream_refresh.h"
#include "vorel-daemon/dbus_interface.h"
#include "vorel-daemon/detach.h"
#include "vorel-daemon/heap_release.h"
#include "vorel-daemon/interrupt_listener.h"
#include "vorel-daemon/logging.h"

namespace vorel::daemon {

namespace {

using namespace std::chrono_literals;

auto log() {
    return logger("vorel_daemon::daemon");
}

// Refreshes the cache every 900 seconds, counted from the end of the previous refresh, for the
// life of the process.
QCoro::Task<> refresh_periodically(std::shared_ptr<providers::MultiProvider> dispatcher) {
    for (;;) {
        co_await QCoro::sleepFor(900s);
        co_await dispatcher->refresh_cache();
        log()->info("Package cache refreshed");
    }
}

}  // namespace

std::shared_ptr<providers::MultiProvider> make_dispatcher() {
    providers::DistroboxProvider distrobox;
    providers::LutrisProvider lutris;
    providers::AppImageProvider appimage;
    return std::make_shared<providers::MultiProvider>(std::move(distrobox), std::move(lutris),
                                                      std::move(appimage));
}

Daemon::Daemon(std::shared_ptr<providers::MultiProvider> dispatcher,
               std::shared_ptr<TransactionManager> registry)
    : dispatcher_(std::move(dispatcher)), registry_(std::move(registry)) {}

QCoro::Task<std::unique_ptr<Daemon>> Daemon::create(DispatcherFactory make) {
    co_await refresh_appstream_data();
    auto dispatcher = make();
    log()->info("Pre-warming package cache...");
    co_await dispatcher->refresh_cache();
    log()->info("Package cache ready");
    detach(refresh_periodically(dispatcher));
    auto registry = std::make_shared<TransactionManager>();
    co_return std::unique_ptr<Daemon>(new Daemon(std::move(dispatcher), std::move(registry)));
}

QCoro::Task<Expected<bool, std::string>> Daemon::run() {
    log()->info("Starting Vorel Communication Daemon");
    // Kept to start the sources' background work once the name is taken.
    const auto dispatcher = dispatcher_;
    auto bus_object = std::make_unique<VorelDaemonInterface>(std::move(dispatcher_), registry_);
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected())
        co_return connection.lastError().message().toStdString();
    if (!connection.registerVirtualObject(QString::fromLatin1(vorel::kObjectPath), bus_object.get(),
                                          QDBusConnection::SingleNode)) {
        co_return std::string("Cannot register the object at ") + vorel::kObjectPath;
    }
    auto* bus = connection.interface();
    if (!bus)
        co_return std::string("The session bus offers no bus interface");
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus->registerService(
        QString::fromLatin1(vorel::kBusName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid())
        co_return owned.error().message().toStdString();
    if (owned.value() != QDBusConnectionInterface::ServiceRegistered)
        co_return std::string("The name ") + vorel::kBusName + " is already owned on the bus";
    log()->info("D-Bus service registered at {}", vorel::kBusName);
    log()->info("Vorel daemon running. Press Ctrl+C to stop.");

    auto listener = InterruptListener::install();
    if (!listener.ok())
        co_return listener.error();

    // The scan unpacks every AppImage it has not seen before, which takes seconds each, so it
    // runs once the name is taken: a window starting meanwhile finds the daemon and sees the
    // AppImages appear as they are integrated, instead of giving up on its connection.
    auto background = dispatcher->start_background_work(log());
    co_await listener.value()->wait();

    log()->info("Cancelling all running transactions...");
    registry_->cancel_all();
    log()->info("Shutting down Vorel daemon");
    connection.unregisterObject(QString::fromLatin1(vorel::kObjectPath));
    bus->unregisterService(QString::fromLatin1(vorel::kBusName));
    bus_object.reset();
    background.reset();
    registry_.reset();
    co_return true;
}

int daemon_main(int argc, char** argv, DispatcherFactory make) {
    use_one_heap_arena();
    QCoreApplication app(argc, argv);
    install_logging();
    logger("vorel_daemon")->info("Vorel Communication Daemon (VCD) starting");

    int status = 0;
    std::string failure;
    auto body = [&]() -> QCoro::Task<> {
        auto daemon = co_await Daemon::create(std::move(make));
        auto result = co_await daemon->run();
        if (!result.ok()) {
            failure = result.error();
            status = 1;
        }
        QCoreApplication::exit(status);
    };
    auto task = body();
    app.exec();

    flush_logging();
    if (status != 0)
        std::fprintf(stderr, "Error: %s\n", failure.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // Tasks that were never told to stop (the periodic refresh, operations whose blocking work is
    // still running on the pool) end with the process: nothing waits for them, and exiting
    // without running destructors keeps them from touching torn-down state.
    ::_exit(status);
}

}  // namespace vorel::daemon
