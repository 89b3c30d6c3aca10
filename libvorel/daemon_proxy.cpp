#include "libvorel/daemon_proxy.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QRegularExpression>
#include <QVariant>
#include <climits>

#include <qcoro/qcorodbuspendingcall.h>

#include "libvorel/bus_names.h"

namespace vorel {
namespace {

// libdbus treats INT_MAX as "no time limit"; -1 would mean its default of 25 seconds, too short
// for a call the daemon answers only when its work is done.
constexpr int kNoTimeout = INT_MAX;

QCoro::Task<BusResult<QDBusMessage>> call(std::shared_ptr<const BusConnection> connection,
                                          QString member, QVariantList arguments,
                                          QString reply_signature) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kBusName), QLatin1String(kObjectPath), QLatin1String(kInterfaceName), member);
    message.setArguments(arguments);
    QDBusPendingCall pending = connection->connection().asyncCall(message, kNoTimeout);
    co_await pending;
    QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        co_return QDBusError(reply);
    }
    if (reply.signature() != reply_signature) {
        co_return QDBusError(QDBusError::InvalidSignature,
                             QStringLiteral("reply to %1 has signature \"%2\", expected \"%3\"")
                                 .arg(member, reply.signature(), reply_signature));
    }
    co_return reply;
}

QCoro::Task<BusResult<QString>> call_text(std::shared_ptr<const BusConnection> connection,
                                          QString member, QVariantList arguments) {
    auto reply = co_await call(std::move(connection), std::move(member), std::move(arguments),
                               QStringLiteral("s"));
    if (!reply.ok()) {
        co_return reply.error();
    }
    co_return reply.value().arguments().at(0).toString();
}

QCoro::Task<BusResult<bool>> call_bool(std::shared_ptr<const BusConnection> connection,
                                       QString member, QVariantList arguments) {
    auto reply = co_await call(std::move(connection), std::move(member), std::move(arguments),
                               QStringLiteral("b"));
    if (!reply.ok()) {
        co_return reply.error();
    }
    co_return reply.value().arguments().at(0).toBool();
}

template <class Stream>
QCoro::Task<BusResult<Stream>> subscribe(std::shared_ptr<const BusConnection> connection,
                                         QString member) {
    auto queue = SignalQueue::subscribe(std::move(connection), std::move(member));
    if (!queue.ok()) {
        co_return queue.error();
    }
    co_return Stream(std::move(queue).value());
}

bool valid_element_name(const QString& name, bool allow_digit_first, bool allow_hyphen) {
    if (name.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (digit && (i > 0 || allow_digit_first)) || (allow_hyphen && c == u'-'))) {
            return false;
        }
    }
    return true;
}

// A dotted name of at least two elements, at most 255 characters.
bool valid_dotted_name(const QString& name, bool allow_hyphen) {
    if (name.size() > 255) {
        return false;
    }
    const auto elements = name.split(u'.');
    if (elements.size() < 2) {
        return false;
    }
    for (const auto& element : elements) {
        if (!valid_element_name(element, false, allow_hyphen)) {
            return false;
        }
    }
    return true;
}

bool valid_object_path(const QString& path) {
    if (path == QLatin1String("/")) {
        return true;
    }
    if (!path.startsWith(u'/') || path.endsWith(u'/')) {
        return false;
    }
    const auto elements = path.mid(1).split(u'/');
    for (const auto& element : elements) {
        if (!valid_element_name(element, true, false)) {
            return false;
        }
    }
    return true;
}

}  // namespace

VorelDaemonProxy::Builder VorelDaemonProxy::builder(QDBusConnection connection) {
    return Builder(BusConnection::share(std::move(connection)));
}

VorelDaemonProxy::Builder VorelDaemonProxy::builder(
    std::shared_ptr<const BusConnection> connection) {
    return Builder(std::move(connection));
}

BusResult<VorelDaemonProxy> VorelDaemonProxy::Builder::build() const {
    if (!valid_dotted_name(QLatin1String(kBusName), true) ||
        !valid_object_path(QLatin1String(kObjectPath)) ||
        !valid_dotted_name(QLatin1String(kInterfaceName), false)) {
        return QDBusError(QDBusError::InvalidArgs,
                          QStringLiteral("invalid bus name, object path or interface name"));
    }
    return VorelDaemonProxy(connection_);
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::list_updates() const {
    return call_text(connection_, QStringLiteral("ListUpdates"), {});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::list_installed() const {
    return call_text(connection_, QStringLiteral("ListInstalled"), {});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::search(QString query) const {
    return call_text(connection_, QStringLiteral("Search"), {query});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::search_category(QString category) const {
    return call_text(connection_, QStringLiteral("SearchCategory"), {category});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::install_package(QString package_id) const {
    return call_text(connection_, QStringLiteral("InstallPackage"), {package_id});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::install_flatpakref(QString url) const {
    return call_text(connection_, QStringLiteral("InstallFlatpakref"), {url});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::remove_package(QString package_id) const {
    return call_text(connection_, QStringLiteral("RemovePackage"), {package_id});
}

QCoro::Task<BusResult<QString>> VorelDaemonProxy::update_package(QString package_id) const {
    return call_text(connection_, QStringLiteral("UpdatePackage"), {package_id});
}

QCoro::Task<BusResult<bool>> VorelDaemonProxy::cancel_transaction(QString transaction_id) const {
    return call_bool(connection_, QStringLiteral("CancelTransaction"), {transaction_id});
}

QCoro::Task<BusResult<TransactionFinishedStream>> VorelDaemonProxy::receive_transaction_finished()
    const {
    return subscribe<TransactionFinishedStream>(connection_, QStringLiteral("TransactionFinished"));
}

QCoro::Task<BusResult<TransactionProgressStream>> VorelDaemonProxy::receive_transaction_progress()
    const {
    return subscribe<TransactionProgressStream>(connection_, QStringLiteral("TransactionProgress"));
}

}  // namespace vorel
