#include "vorel-frontend/bus/daemon_lists.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorel::frontend::daemon_lists {

namespace {

// The daemon's failure form of a query: an object whose "error" is a text.
std::optional<QString> daemon_error_of(const QString& reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QLatin1String("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

// A daemon that is not there, as the bus tells it: nobody owns its name, or there is no bus.
// Any other error (a call that timed out, an error the daemon's side of the bus answered) came
// while the daemon was there.
bool daemon_missing(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::Disconnected:
            return true;
        default:
            break;
    }
    return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

std::vector<Package> packages_or_empty(ListAnswer answer) {
    if (!answer)
        return {};
    return std::move(answer).value();
}

}  // namespace

ListAnswer read_answer(const QString& reply) {
    const QByteArray utf8 = reply.toUtf8();
    auto packages = packages_from_json(std::string_view(utf8.constData(), utf8.size()));
    if (packages)
        return std::move(packages).value();
    ListFailure failure;
    failure.reached = true;
    failure.daemon_error = daemon_error_of(reply).value_or(QString());
    return failure;
}

ListAnswer read_answer(const BusResult<QString>& reply) {
    if (reply)
        return read_answer(reply.value());
    ListFailure failure;
    const QDBusError& error = reply.error();
    if (!daemon_missing(error)) {
        failure.reached = true;
        failure.daemon_error = error.message().isEmpty() ? error.name() : error.message();
    }
    return failure;
}

std::vector<Package> read_packages(const QString& reply) {
    return packages_or_empty(read_answer(reply));
}

QCoro::Task<ListAnswer> search_answer(std::optional<VorelDaemonProxy> proxy, QString query) {
    if (!proxy)
        co_return ListAnswer(ListFailure{});
    auto call = proxy->search(std::move(query));
    co_return read_answer(co_await std::move(call));
}

QCoro::Task<ListAnswer> search_category_answer(std::optional<VorelDaemonProxy> proxy, QString key) {
    if (!proxy)
        co_return ListAnswer(ListFailure{});
    auto call = proxy->search_category(std::move(key));
    co_return read_answer(co_await std::move(call));
}

QCoro::Task<ListAnswer> list_installed_answer(std::optional<VorelDaemonProxy> proxy) {
    if (!proxy)
        co_return ListAnswer(ListFailure{});
    auto call = proxy->list_installed();
    co_return read_answer(co_await std::move(call));
}

QCoro::Task<std::vector<Package>> search(std::optional<VorelDaemonProxy> proxy, QString query) {
    auto asking = search_answer(std::move(proxy), std::move(query));
    co_return packages_or_empty(co_await std::move(asking));
}

QCoro::Task<std::vector<Package>> list_installed(std::optional<VorelDaemonProxy> proxy) {
    auto asking = list_installed_answer(std::move(proxy));
    co_return packages_or_empty(co_await std::move(asking));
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
