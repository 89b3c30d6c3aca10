#include "vorel-daemon/dbus_interface.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QVariantMap>
#include <nlohmann/json.hpp>

#include "libvorel/bus_names.h"
#include "libvorel/control_text.h"
#include "vorel-daemon/detach.h"
#include "vorel-daemon/logging.h"
#include "vorel-daemon/provider_from_id.h"
#include "vorel-daemon/signal_emitter.h"
#include "vorel-daemon/transaction_id.h"
#include "vorel-daemon/transaction_tasks.h"

namespace vorel::daemon {

namespace {

auto log() {
    return logger("vorel_daemon::dbus_interface");
}

const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");

// Our interface element, from its opening tag to its closing line, as the interface file compiled
// into the program holds it: methods, then signals, in their order there.
const QString& interface_xml() {
    static const QString xml = [] {
        QFile file(QStringLiteral(":/vorel-daemon/org.vorel.VorelDaemon1.xml"));
        // The file is part of the program: without it the build itself is broken.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the bus interface file is missing from the program");
        const QString document = QString::fromUtf8(file.readAll());
        const QString open =
            QStringLiteral("  <interface name=\"%1\">").arg(QLatin1String(vorel::kInterfaceName));
        const QString close = QStringLiteral("  </interface>\n");
        const qsizetype begin = document.indexOf(open);
        const qsizetype end = begin < 0 ? -1 : document.indexOf(close, begin);
        if (end < 0)
            qFatal("the bus interface file does not describe %s", vorel::kInterfaceName);
        return document.mid(begin, end + close.size() - begin);
    }();
    return xml;
}

constexpr const char* kStandardXml =
    R"(  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)";

enum class Member {
    InstallPackage,
    InstallFlatpakref,
    RemovePackage,
    UpdatePackage,
    RefreshCache,
    Search,
    SearchCategory,
    GetAppInfo,
    ListInstalled,
    ListUpdates,
    GetTransaction,
    CancelTransaction,
    RunPackage,
};

struct MemberInfo {
    const char* name;
    Member member;
    bool takes_string;
};

constexpr MemberInfo kMembers[] = {
    {"InstallPackage", Member::InstallPackage, true},
    {"InstallFlatpakref", Member::InstallFlatpakref, true},
    {"RemovePackage", Member::RemovePackage, true},
    {"UpdatePackage", Member::UpdatePackage, true},
    {"RefreshCache", Member::RefreshCache, false},
    {"Search", Member::Search, true},
    {"SearchCategory", Member::SearchCategory, true},
    {"GetAppInfo", Member::GetAppInfo, true},
    {"ListInstalled", Member::ListInstalled, false},
    {"ListUpdates", Member::ListUpdates, false},
    {"GetTransaction", Member::GetTransaction, true},
    {"CancelTransaction", Member::CancelTransaction, true},
    {"RunPackage", Member::RunPackage, true},
};

const MemberInfo* find_member(const QString& name) {
    for (const auto& m : kMembers) {
        if (name == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

void reply(const QDBusConnection& connection, const QDBusMessage& call, const QVariant& value) {
    connection.send(call.createReply(value));
}

void reply_text(const QDBusConnection& connection, const QDBusMessage& call,
                const std::string& text) {
    reply(connection, call, QString::fromStdString(text));
}

void unknown_method(const QDBusConnection& connection, const QDBusMessage& call) {
    connection.send(call.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("No such method '%1' in interface '%2' at object path '%3' (signature '%4')")
            .arg(call.member(), call.interface(), call.path(), call.signature())));
}

void invalid_args(const QDBusConnection& connection, const QDBusMessage& call,
                  const QString& expected) {
    connection.send(
        call.createErrorReply(QDBusError::InvalidArgs,
                              QStringLiteral("Invalid arguments for '%1': expected '%2', got '%3'")
                                  .arg(call.member(), expected, call.signature())));
}

std::string dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string error_object(const VorelError& error) {
    nlohmann::ordered_json j;
    j["error"] = error.to_string();
    return dump(j);
}

std::string run_result(const Result<void>& result) {
    nlohmann::ordered_json j;
    if (!result.ok())
        j["error"] = result.error().to_string();
    j["success"] = result.ok();
    return dump(j);
}

// Answers the standard interfaces: introspection, properties (there are none) and peer.
void handle_standard(const QDBusMessage& call, const QDBusConnection& connection) {
    const QString iface = call.interface();
    const QString member = call.member();
    if (iface == kIntrospectable && member == QLatin1String("Introspect")) {
        if (!call.signature().isEmpty())
            return invalid_args(connection, call, QString());
        return reply(connection, call, VorelDaemonInterface::introspection_xml());
    }
    if (iface == kProperties) {
        if (member == QLatin1String("GetAll")) {
            if (call.signature() != QLatin1String("s"))
                return invalid_args(connection, call, QStringLiteral("s"));
            return reply(connection, call, QVariant::fromValue(QVariantMap()));
        }
        if (member == QLatin1String("Get") || member == QLatin1String("Set")) {
            const QString expected =
                member == QLatin1String("Get") ? QStringLiteral("ss") : QStringLiteral("ssv");
            if (call.signature() != expected)
                return invalid_args(connection, call, expected);
            const auto args = call.arguments();
            connection.send(call.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                QStringLiteral("No such property '%1' in interface '%2'")
                    .arg(args.value(1).toString(), args.value(0).toString())));
            return;
        }
    }
    if (iface == kPeer) {
        if (member == QLatin1String("Ping"))
            return reply(connection, call, QVariant());
        if (member == QLatin1String("GetMachineId")) {
            connection.send(
                call.createReply(QString::fromLatin1(QDBusConnection::localMachineId())));
            return;
        }
    }
    unknown_method(connection, call);
}

}  // namespace

VorelDaemonInterface::VorelDaemonInterface(std::shared_ptr<providers::MultiProvider> dispatcher,
                                           std::shared_ptr<TransactionManager> registry,
                                           QObject* parent)
    : QDBusVirtualObject(parent),
      dispatcher_(std::move(dispatcher)),
      registry_(std::move(registry)) {}

QString VorelDaemonInterface::introspection_xml() {
    return QStringLiteral(
               "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
               "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
               "<node>\n") +
           QString::fromLatin1(kStandardXml) + interface_xml() + QStringLiteral("</node>\n");
}

QString VorelDaemonInterface::introspect(const QString&) const {
    return interface_xml();
}

bool VorelDaemonInterface::handleMessage(const QDBusMessage& message,
                                         const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // The message lives only during this call: the coroutine gets copies.
    QDBusMessage call = message;
    QDBusConnection conn = connection;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, call, conn] { detach(dispatch(dispatcher_, registry_, call, conn)); },
            Qt::QueuedConnection);
        return true;
    }
    detach(dispatch(dispatcher_, registry_, std::move(call), std::move(conn)));
    return true;
}

QCoro::Task<> VorelDaemonInterface::dispatch(std::shared_ptr<providers::MultiProvider> dispatcher,
                                             std::shared_ptr<TransactionManager> registry,
                                             QDBusMessage call, QDBusConnection connection) {
    const QString iface = call.interface();
    const MemberInfo* info = nullptr;
    if (iface.isEmpty() || iface == QLatin1String(vorel::kInterfaceName))
        info = find_member(call.member());
    if (!info) {
        if (iface.isEmpty() || iface == QLatin1String(vorel::kInterfaceName)) {
            unknown_method(connection, call);
        } else {
            handle_standard(call, connection);
        }
        co_return;
    }
    const QString expected = info->takes_string ? QStringLiteral("s") : QString();
    if (call.signature() != expected) {
        invalid_args(connection, call, expected);
        co_return;
    }
    const std::string arg =
        info->takes_string ? call.arguments().value(0).toString().toStdString() : std::string();
    // The caller chooses the argument: in the log it stays on its one line.
    const std::string shown = vorel::single_line(arg);
    SignalEmitter emitter(connection, QString::fromLatin1(vorel::kObjectPath));
    auto start_transaction = [&](TransactionType type, Provider provider) {
        auto created = registry->create(type, arg, provider);
        // The id goes to the caller before the task starts, so that no signal of this
        // transaction can reach a client before the id it belongs to.
        reply_text(connection, call, created.first.id);
        return std::pair{TransactionContext{emitter, registry, dispatcher, created.first.id, arg},
                         created.second};
    };

    switch (info->member) {
        case Member::InstallPackage: {
            log()->info("InstallPackage: {}", shown);
            auto [ctx, token] = start_transaction(TransactionType::Install, provider_from_id(arg));
            detach(run_progress_transaction(ProgressOperation::Install, std::move(ctx), token));
            break;
        }
        case Member::InstallFlatpakref: {
            log()->info("InstallFlatpakref: {}", shown);
            auto [ctx, token] = start_transaction(TransactionType::Install, Provider::Flatpak);
            detach(run_progress_transaction(ProgressOperation::InstallFlatpakref, std::move(ctx),
                                            token));
            break;
        }
        case Member::UpdatePackage: {
            log()->info("UpdatePackage: {}", shown);
            auto [ctx, token] = start_transaction(TransactionType::Update, provider_from_id(arg));
            detach(run_progress_transaction(ProgressOperation::Update, std::move(ctx), token));
            break;
        }
        case Member::RemovePackage: {
            log()->info("RemovePackage: {}", shown);
            // The token reaches a removal only while it waits for its turn: once begun it runs to
            // its end.
            auto [ctx, token] = start_transaction(TransactionType::Remove, provider_from_id(arg));
            detach(run_removal(std::move(ctx), token));
            break;
        }
        case Member::RefreshCache:
            log()->info("RefreshCache");
            co_await dispatcher->refresh_cache();
            reply(connection, call, true);
            break;
        case Member::Search: {
            log()->info("Search: {}", shown);
            auto result = co_await dispatcher->search(arg);
            if (result.ok()) {
                reply_text(connection, call, to_json(result.value()));
            } else {
                log()->error("Search failed: {}", vorel::single_line(result.error().to_string()));
                reply_text(connection, call, error_object(result.error()));
            }
            break;
        }
        case Member::SearchCategory: {
            log()->info("SearchCategory: {}", shown);
            auto result = co_await dispatcher->search_category(arg);
            if (result.ok()) {
                reply_text(connection, call, to_json(result.value()));
            } else {
                log()->error("SearchCategory failed: {}",
                             vorel::single_line(result.error().to_string()));
                reply_text(connection, call, "[]");
            }
            break;
        }
        case Member::GetAppInfo: {
            log()->info("GetAppInfo: {}", shown);
            auto result = co_await dispatcher->get_app_info(arg);
            if (!result.ok()) {
                log()->error("GetAppInfo failed: {}",
                             vorel::single_line(result.error().to_string()));
                reply_text(connection, call, "null");
            } else if (result.value()) {
                reply_text(connection, call, to_json(*result.value()));
            } else {
                reply_text(connection, call, "null");
            }
            break;
        }
        case Member::ListInstalled: {
            log()->info("ListInstalled");
            auto result = co_await dispatcher->list_installed();
            if (result.ok()) {
                reply_text(connection, call, to_json(result.value()));
            } else {
                log()->error("ListInstalled failed: {}",
                             vorel::single_line(result.error().to_string()));
                reply_text(connection, call, error_object(result.error()));
            }
            break;
        }
        case Member::ListUpdates: {
            log()->info("ListUpdates");
            auto result = co_await dispatcher->list_updates();
            if (!result.ok()) {
                log()->error("ListUpdates failed: {}",
                             vorel::single_line(result.error().to_string()));
                reply_text(connection, call, "[]");
                break;
            }
            const auto& updates = result.value();
            if (!updates.empty())
                emitter.updates_available(static_cast<std::uint32_t>(updates.size()));
            reply_text(connection, call, to_json(updates));
            break;
        }
        case Member::GetTransaction: {
            log()->info("GetTransaction: {}", shown);
            auto id = parse_transaction_id(arg);
            std::optional<Transaction> record;
            if (id)
                record = registry->get(*id);
            reply_text(connection, call, record ? to_json(*record) : std::string("null"));
            break;
        }
        case Member::CancelTransaction: {
            log()->info("CancelTransaction: {}", shown);
            auto id = parse_transaction_id(arg);
            bool cancelled = id && registry->cancel(*id);
            // Announced with the id exactly as the caller wrote it, before the reply.
            if (cancelled)
                emitter.transaction_finished(arg, false, "Cancelled");
            reply(connection, call, cancelled);
            break;
        }
        case Member::RunPackage: {
            log()->info("RunPackage: {}", shown);
            auto result = co_await dispatcher->run(arg);
            if (!result.ok())
                log()->error("RunPackage failed: {}",
                             vorel::single_line(result.error().to_string()));
            reply_text(connection, call, run_result(result));
            break;
        }
    }
}

}  // namespace vorel::daemon
