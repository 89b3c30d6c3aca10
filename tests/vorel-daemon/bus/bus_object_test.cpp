// The bus object's shape: introspection, the standard interfaces, unknown members and arguments
// that do not decode. Run against the real daemon program.
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QXmlStreamReader>

#include "libvorel/bus_names.h"
#include "tests/support/process.h"
#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

// Each test gets a freshly started daemon and the client_ connected to it.
class BusObjectTest : public DaemonTest {
protected:
    void SetUp() override { start(); }
};

// "method Name(in name:type, out :type)" or "signal Name(name:type)" for the daemon's interface,
// and the names of every interface, in document order.
struct Shape {
    QStringList members;
    QStringList interfaces;
    // Properties and annotations are counted only inside the daemon's own interface, so those of
    // the standard interfaces do not count.
    int properties = 0;
    int annotations = 0;
};

Shape read_shape(const QString& xml) {
    Shape shape;
    QXmlStreamReader reader(xml);
    // Records whether the reader is inside the daemon's interface. It is set again at every
    // interface start, so the members of other interfaces are neither listed nor counted.
    bool ours = false;
    QString current;
    QStringList args;
    while (!reader.atEnd()) {
        reader.readNext();
        const QString name = reader.name().toString();
        if (reader.isStartElement()) {
            auto attr = reader.attributes();
            if (name == QLatin1String("interface")) {
                shape.interfaces << attr.value(QLatin1String("name")).toString();
                ours = attr.value(QLatin1String("name")) == QLatin1String(vorel::kInterfaceName);
            } else if (name == QLatin1String("property")) {
                // A bool adds 1 inside the daemon's interface and 0 elsewhere.
                shape.properties += ours;
            } else if (name == QLatin1String("annotation")) {
                shape.annotations += ours;
            } else if (ours &&
                       (name == QLatin1String("method") || name == QLatin1String("signal"))) {
                // Starts a member such as "method Search" and clears the arguments collected for
                // the previous member.
                current = name + ' ' + attr.value(QLatin1String("name")).toString();
                args.clear();
            } else if (ours && name == QLatin1String("arg")) {
                QString dir = attr.value(QLatin1String("direction")).toString();
                QString arg = attr.value(QLatin1String("name")).toString() + ':' +
                              attr.value(QLatin1String("type")).toString();
                // Method arguments carry a direction, giving for example "in query:s". Out
                // arguments have no name and become "out :s". Signal arguments have no direction,
                // giving "transaction_id:s".
                args << (dir.isEmpty() ? arg : dir + ' ' + arg);
            }
        } else if (reader.isEndElement() && ours &&
                   (name == QLatin1String("method") || name == QLatin1String("signal"))) {
            // At the member's end tag its pieces are joined, for example "method Search(in
            // query:s, out :s)".
            shape.members << current + '(' + args.join(QStringLiteral(", ")) + ')';
        }
    }
    // A parse error fails the test but the partial shape is still returned, so the caller's
    // comparisons also report what was read.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return shape;
}

// The daemon's member list must match exactly and in order, with no properties or annotations. The
// three standard interfaces must be present, and the daemon's interface must appear exactly once.
TEST_F(BusObjectTest, IntrospectionListsExactlyTheThirteenMethodsAndFourSignalsInOrder) {
    QDBusMessage reply = client_->call(QStringLiteral("Introspect"), {},
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    Shape shape = read_shape(reply.arguments().value(0).toString());
    const QStringList expected = {
        "method InstallPackage(in package_id:s, out :s)",
        "method InstallFlatpakref(in url:s, out :s)",
        "method RemovePackage(in package_id:s, out :s)",
        "method UpdatePackage(in package_id:s, out :s)",
        "method RefreshCache(out :b)",
        "method Search(in query:s, out :s)",
        "method SearchCategory(in category:s, out :s)",
        "method GetAppInfo(in package_id:s, out :s)",
        "method ListInstalled(out :s)",
        "method ListUpdates(out :s)",
        "method GetTransaction(in transaction_id:s, out :s)",
        "method CancelTransaction(in transaction_id:s, out :b)",
        "method RunPackage(in package_id:s, out :s)",
        "signal TransactionStarted(transaction_id:s, package_id:s)",
        "signal TransactionProgress(transaction_id:s, progress:y)",
        "signal TransactionFinished(transaction_id:s, success:b, message:s)",
        "signal UpdatesAvailable(count:u)",
    };
    EXPECT_EQ(shape.members, expected);
    EXPECT_EQ(shape.properties, 0);
    EXPECT_EQ(shape.annotations, 0);
    for (const char* standard : {"org.freedesktop.DBus.Peer", "org.freedesktop.DBus.Introspectable",
                                 "org.freedesktop.DBus.Properties"}) {
        EXPECT_TRUE(shape.interfaces.contains(QLatin1String(standard))) << standard;
    }
    EXPECT_EQ(shape.interfaces.count(QLatin1String(vorel::kInterfaceName)), 1);
}

// The interface file in the source tree is what the daemon answers, word for word: a change to
// the interface is made in the file, and the program follows it.
TEST_F(BusObjectTest, IntrospectionShowsTheInterfaceFileAsItStands) {
    QFile file(source_path(QStringLiteral("vorel-daemon/org.vorel.VorelDaemon1.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString document = QString::fromUtf8(file.readAll());
    // The slice runs from the two-space-indented opening tag to the first closing tag after it,
    // newline included. Its length is end + close.size() - begin, so the closing tag is part of
    // it.
    const QString open =
        QStringLiteral("  <interface name=\"%1\">").arg(QLatin1String(vorel::kInterfaceName));
    const QString close = QStringLiteral("  </interface>\n");
    const qsizetype begin = document.indexOf(open);
    ASSERT_GE(begin, 0);
    const qsizetype end = document.indexOf(close, begin);
    ASSERT_GE(end, 0);
    const QString element = document.mid(begin, end + close.size() - begin);

    QDBusMessage reply = client_->call(QStringLiteral("Introspect"), {},
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString live = reply.arguments().value(0).toString();
    // The file's interface element must appear character for character inside the live
    // introspection text, indentation and line breaks included.
    EXPECT_TRUE(live.contains(element)) << live.toStdString();
    const Shape from_file = read_shape(document);
    // The members are also compared after parsing, so a mismatch is reported member by member. The
    // file must list 17 members, the 13 methods and 4 signals of the previous test.
    EXPECT_EQ(read_shape(live).members, from_file.members);
    EXPECT_EQ(from_file.members.size(), 17);
}

// The interface has no properties, so Get and Set on any name are refused with UnknownProperty.
// GetAll still answers, with an empty a{sv} map. Peer's Ping is answered as well.
TEST_F(BusObjectTest, PropertiesGetIsRefusedAndGetAllIsEmpty) {
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString iface = QString::fromLatin1(vorel::kInterfaceName);
    QDBusMessage get =
        client_->call(QStringLiteral("Get"), {iface, QStringLiteral("Version")}, props);
    ASSERT_EQ(get.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(get.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));

    QDBusMessage set = client_->call(
        QStringLiteral("Set"),
        {iface, QStringLiteral("Version"), QVariant::fromValue(QDBusVariant(1))}, props);
    ASSERT_EQ(set.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(set.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));

    QDBusMessage all = client_->call(QStringLiteral("GetAll"), {iface}, props);
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    EXPECT_EQ(all.signature(), QStringLiteral("a{sv}"));
    EXPECT_TRUE(qdbus_cast<QVariantMap>(all.arguments().value(0)).isEmpty());

    QDBusMessage ping =
        client_->call(QStringLiteral("Ping"), {}, QStringLiteral("org.freedesktop.DBus.Peer"));
    EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
}

TEST_F(BusObjectTest, UnknownMembersGetTheStandardErrorAndAreNotLogged) {
    // Member names are matched case-sensitively: the lowercase and uppercase spellings of Search
    // are as unknown as a made-up name.
    for (const char* member : {"search", "SEARCH", "Frobnicate"}) {
        QDBusMessage reply = client_->call(QString::fromLatin1(member), {QStringLiteral("x")});
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << member;
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
            << member;
    }
    // A call that is answered marks where the daemon's log stands.
    EXPECT_EQ(client_->call_text(QStringLiteral("ListInstalled")), QStringLiteral("[]"));
    // Waiting until the log shows the answered call lets the earlier refused calls' output arrive
    // first, so the absence checks below cover them.
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("ListInstalled")));
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("search")));
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("Frobnicate")));
}

TEST_F(BusObjectTest, ArgumentsThatDoNotDecodeAreRefusedBeforeTheMemberRuns) {
    struct Case {
        const char* member;
        QVariantList args;
    };
    // Each case has too few, too many or wrongly typed arguments for its member's signature.
    const Case cases[] = {
        {"Search", {}},
        {"Search", {QVariant(42)}},
        {"Search", {QStringLiteral("a"), QStringLiteral("b")}},
        {"InstallPackage", {QVariant(true)}},
        {"CancelTransaction", {}},
    };
    for (const auto& c : cases) {
        QDBusMessage reply = client_->call(QString::fromLatin1(c.member), c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.member;
    }
    EXPECT_EQ(client_->call_text(QStringLiteral("ListInstalled")), QStringLiteral("[]"));
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("ListInstalled")));
    // None of the refused members' names, followed by a colon, may appear in the log once the
    // answered call has shown up there.
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("Search:")));
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("InstallPackage:")));
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("CancelTransaction:")));
}

}  // namespace
}  // namespace vorel::test
