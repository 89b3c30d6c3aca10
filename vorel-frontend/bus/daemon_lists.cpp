#include "vorel-frontend/bus/daemon_lists.h"

namespace vorel::frontend::daemon_lists {

std::vector<Package> read_packages(const QString& reply) {
    const QByteArray utf8 = reply.toUtf8();
    auto packages = packages_from_json(std::string_view(utf8.constData(), utf8.size()));
    if (!packages)
        return {};
    return std::move(packages).value();
}

std::vector<Package> read_packages(const BusResult<QString>& reply) {
    if (!reply)
        return {};
    return read_packages(reply.value());
}

QCoro::Task<std::vector<Package>> search(std::optional<VorelDaemonProxy> proxy, QString query) {
    if (!proxy)
        co_return {};
    auto call = proxy->search(std::move(query));
    co_return read_packages(co_await std::move(call));
}

QCoro::Task<std::vector<Package>> search_category(std::optional<VorelDaemonProxy> proxy,
                                                  QString key) {
    if (!proxy)
        co_return {};
    auto call = proxy->search_category(std::move(key));
    co_return read_packages(co_await std::move(call));
}

QCoro::Task<std::vector<Package>> list_installed(std::optional<VorelDaemonProxy> proxy) {
    if (!proxy)
        co_return {};
    auto call = proxy->list_installed();
    co_return read_packages(co_await std::move(call));
}

QCoro::Task<std::vector<Package>> list_updates(std::optional<VorelDaemonProxy> proxy) {
    auto asking = list_updates_if_reached(std::move(proxy));
    std::optional<std::vector<Package>> updates = co_await std::move(asking);
    co_return std::move(updates).value_or(std::vector<Package>());
}

QCoro::Task<std::optional<std::vector<Package>>> list_updates_if_reached(
    std::optional<VorelDaemonProxy> proxy) {
    if (!proxy)
        co_return std::nullopt;
    auto call = proxy->list_updates();
    const BusResult<QString> reply = co_await std::move(call);
    if (!reply)
        co_return std::nullopt;
    co_return read_packages(reply.value());
}

}  // namespace vorel::frontend::daemon_lists
