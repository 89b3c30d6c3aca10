#include "tests/vorel-daemon/lutris/lutris_fixture.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace vorel::test {

namespace {

// The client's games table as its own database has it.
constexpr const char* kSchema = R"(CREATE TABLE games (
    id INTEGER PRIMARY KEY,
    name TEXT,
    sortname TEXT,
    slug TEXT,
    installer_slug TEXT,
    parent_slug TEXT,
    platform TEXT,
    runner TEXT,
    executable TEXT,
    directory TEXT,
    updated DATETIME,
    lastplayed INTEGER,
    installed INTEGER,
    installed_at INTEGER,
    year INTEGER,
    configpath TEXT,
    has_custom_banner INTEGER,
    has_custom_icon INTEGER,
    has_custom_coverart_big INTEGER,
    playtime REAL,
    hidden INTEGER,
    service TEXT,
    service_id TEXT,
    discord_id TEXT
);
CREATE TABLE sources (id INTEGER PRIMARY KEY, uri TEXT UNIQUE);
CREATE TABLE categories (id INTEGER PRIMARY KEY, name TEXT UNIQUE);
CREATE TABLE games_categories (game_id INTEGER, category_id INTEGER);)";

// Binds a text parameter, or NULL when the optional is empty. SQLITE_TRANSIENT makes SQLite copy
// the bytes, so the caller's string may go away before the step.
void bind_optional(sqlite3_stmt* statement, int index, const std::optional<std::string>& value) {
    // By byte length: a row may hold a NUL inside its text, as a hostile writer can store it.
    if (value)
        sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()),
                          SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, index);
}

// Writes `text` as a shell script that only its owner can read, write and run (mode 0700).
// ASSERT_TRUE here returns from this void helper only, so a failure is recorded but the caller
// carries on.
void write_script(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Wraps text in single quotes for /bin/sh, closing and reopening the quotes around each embedded
// quote. For example, it's becomes 'it'\''s', which the shell reads back as the original text.
QString quoted(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

}  // namespace

// The database file and its folders are created if missing. The schema is run in full before any
// row is inserted.
void make_pga_db(const QString& path, const std::vector<GameRow>& rows) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* insert = nullptr;
    // The runner is always 'wine'. The slug and installer_slug columns both take the row's
    // installer_slug, so a NULL installer_slug leaves both NULL.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO games (name, slug, installer_slug, runner, "
                                 "directory, installed) VALUES (?1, ?2, ?3, 'wine', ?4, ?5)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (const auto& row : rows) {
        sqlite3_bind_text(insert, 1, row.name.c_str(), -1, SQLITE_TRANSIENT);
        bind_optional(insert, 2, row.installer_slug);
        bind_optional(insert, 3, row.installer_slug);
        bind_optional(insert, 4, row.directory);
        sqlite3_bind_int(insert, 5, row.installed);
        // EXPECT rather than ASSERT, so a failed insert is reported and the remaining rows are
        // still tried.
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // Reset lets the one prepared statement be reused for the next row; every parameter is
        // bound again each time.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

QStringList pga_rows(const QString& path) {
    QStringList out;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing file is reported as "<cannot open>" instead of being created
    // empty.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("<cannot open>")};
    }
    sqlite3_stmt* query = nullptr;
    // If preparing fails, `query` stays null and the loop below is skipped, giving an empty list.
    sqlite3_prepare_v2(db, "SELECT installer_slug, installed, directory FROM games ORDER BY id", -1,
                       &query, nullptr);
    while (query && sqlite3_step(query) == SQLITE_ROW) {
        // NULL columns come back as a null pointer and are shown as the word NULL. For example, a
        // row with no folder reads "quake|1|NULL".
        auto text = [&](int column) {
            const auto* value = sqlite3_column_text(query, column);
            return value ? QString::fromUtf8(reinterpret_cast<const char*>(value))
                         : QStringLiteral("NULL");
        };
        out << text(0) + '|' + text(1) + '|' + text(2);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return out;
}

LutrisStandIns::LutrisStandIns(const QString& dir)
    : bin_(dir + QStringLiteral("/bin")), log_(dir + QStringLiteral("/calls.log")) {
    QDir().mkpath(bin_);
    set(QStringLiteral("lutris"), 0);
    set(QStringLiteral("flatpak"), 0);
    // `which` reports the lutris stand-in only when it is there.
    write_script(bin_ + QStringLiteral("/which"),
                 QStringLiteral("#!/bin/sh\n"
                                "echo \"which $*\" >> %1\n"
                                "[ -x %2/\"$1\" ] && { echo %2/\"$1\"; exit 0; }\n"
                                "exit 1\n")
                     .arg(quoted(log_), quoted(bin_)));
}

// The gate lies beside the bin folder, not inside it, so `which` never finds it. For example,
// dir/bin/../lutris.gate for lutris.
QString LutrisStandIns::gate(const QString& program) const {
    return bin_ + QStringLiteral("/../") + program + QStringLiteral(".gate");
}

void LutrisStandIns::close_gate(const QString& program) const {
    QFile file(gate(program));
    // Opening for writing creates an empty file; the file closes when `file` goes out of scope.
    file.open(QIODevice::WriteOnly);
}

void LutrisStandIns::open_gate(const QString& program) const {
    QFile::remove(gate(program));
}

void LutrisStandIns::set(const QString& program, int exit_code, const QString& error_text,
                         bool present) {
    const QString path = bin_ + '/' + program;
    if (!present) {
        QFile::remove(path);
        return;
    }
    // The four-argument arg fills %1 to %4 in one pass; the second arg then fills %5 with the exit
    // code. printf '%s' writes the error text without a trailing newline and without treating it
    // as a format.
    write_script(path, QStringLiteral("#!/bin/sh\n"
                                      "echo \"%1 $*\" >> %2\n"
                                      "while [ -e %3 ]; do /bin/sleep 0.05; done\n"
                                      "printf '%s' %4 >&2\n"
                                      "exit %5\n")
                           .arg(program, quoted(log_), quoted(gate(program)), quoted(error_text))
                           .arg(exit_code));
}

QStringList LutrisStandIns::calls() const {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One entry per logged call; blank lines are dropped.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

namespace {

// The ids given to an ordinary user, used for both the user and the group.
constexpr uid_t kOrdinaryUser = 1000;

// nftw callback. It passes over files owned by anyone other than root, so a file already given to
// another user keeps its owner. A nonzero return stops the walk and becomes nftw's result.
int give_root_owned(const char* path, const struct stat* info, int, FTW*) {
    if (info->st_uid == 0 && ::lchown(path, kOrdinaryUser, kOrdinaryUser) != 0)
        return -1;
    return 0;
}

}  // namespace

// Does nothing when not running as root. In that case the test already runs as an ordinary user
// and the destructor restores nothing.
AsOrdinaryUser::AsOrdinaryUser(const QString& root) {
    if (::geteuid() != 0)
        return;
    // FTW_PHYS makes the walk change links themselves and never enter what they point to. 16 is
    // the most descriptors nftw may hold open.
    EXPECT_EQ(::nftw(QFile::encodeName(root).constData(), give_root_owned, 16, FTW_PHYS), 0);
    // The group id is changed first: once the effective user id is no longer 0, the process could
    // no longer change its group id.
    EXPECT_EQ(::setegid(kOrdinaryUser), 0);
    EXPECT_EQ(::seteuid(kOrdinaryUser), 0);
    switched_ = true;
    // A check that the chown above left the folder usable by that user after the switch.
    EXPECT_EQ(::access(QFile::encodeName(root).constData(), R_OK | W_OK | X_OK), 0)
        << "the test's folder is out of an ordinary user's reach";
}

AsOrdinaryUser::~AsOrdinaryUser() {
    if (!switched_)
        return;
    // The order is the reverse of the constructor: the user id has to become 0 again before the
    // group id may be set back.
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
}

void serve_list(HttpTestServer& server, const std::string& list_text) {
    HttpResponse response;
    response.body = QByteArray::fromStdString(list_text);
    // The curated list is answered with status 200 at /lutris.txt.
    server.route(QStringLiteral("/lutris.txt"), response);
}

// Two routes per game: the API record at /api/games/<slug>, carrying the status and delay asked
// for, and the web page at /games/<slug>/, which is always answered with 200.
void serve_game(HttpTestServer& server, const ServedGame& game) {
    const QString slug = QString::fromStdString(game.game_slug);
    HttpResponse record;
    record.status = game.status;
    record.body = QByteArray::fromStdString(game.record);
    record.delay_ms = game.delay_ms;
    server.route(QStringLiteral("/api/games/") + slug, record);
    HttpResponse page;
    page.body = QByteArray::fromStdString(game.page);
    server.route(QStringLiteral("/games/") + slug + '/', page);
}

// For example, error_page(503) answers 503 with an HTML page titled "Error 503".
HttpResponse error_page(int status) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    const QByteArray title = "Error " + QByteArray::number(status);
    response.body = "<!DOCTYPE html>\n<html>\n<head><title>" + title +
                    "</title></head>\n<body>\n<h1>" + title +
                    "</h1>\n<p>The server is temporarily unable to service your request.</p>\n"
                    "</body>\n</html>\n";
    return response;
}

// For example, throttled(30) sends Retry-After: 30 and a detail saying the request is "available
// in 30 seconds".
HttpResponse throttled(int retry_after_seconds) {
    HttpResponse response;
    response.status = 429;
    const QByteArray seconds = QByteArray::number(retry_after_seconds);
    response.headers = {{"Content-Type", "application/json"}, {"Retry-After", seconds}};
    response.body =
        R"({"detail":"Request was throttled. Expected available in )" + seconds + R"( seconds."})";
    return response;
}

// Each link goes into an href exactly as given, each around the same thumbnail image.
std::string screenshot_page(const std::vector<std::string>& links) {
    std::string html =
        "<!DOCTYPE html><html><head><title>Game</title></head><body>"
        "<div id=\"screenshots\">";
    for (const auto& link : links)
        html += "<a href=\"" + link + "\"><img src=\"thumb.jpg\"></a>";
    html += "</div></body></html>";
    return html;
}

// The id, the slug and the cover and banner addresses are the same for every record; only the
// name, the description and the icon vary.
std::string game_record(const std::string& name, const std::string& description,
                        const std::string& icon_url) {
    return nlohmann::json{{"id", 1},
                          {"name", name},
                          {"slug", "x"},
                          {"description", description},
                          {"coverart", "https://lutris.test/cover.jpg"},
                          {"banner", "https://lutris.test/banner.jpg"},
                          {"icon_url", icon_url}}
        .dump();
}

// After unshare the new namespace still shares mount propagation with the host. Making /
// recursively private keeps the test's mounts from reaching the host. If unshare fails, the
// remount is never tried.
bool private_mounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The target folder is created first. Failure only leaves mounted() false, and the destructor then
// does nothing.
BindMount::BindMount(const QString& source, const QString& where) : where_(where) {
    QDir().mkpath(where);
    mounted_ = ::mount(QFile::encodeName(source).constData(), QFile::encodeName(where).constData(),
                       nullptr, MS_BIND, nullptr) == 0;
}

BindMount::~BindMount() {
    // MNT_DETACH unmounts even when files under the mount are still open.
    if (mounted_)
        ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
}

OverlayMount::OverlayMount(const QString& lower, const QString& upper, const QString& work,
                           const QString& where)
    : where_(where) {
    for (const QString& folder : {lower, upper, work, where})
        QDir().mkpath(folder);
    // The paths are encoded for the file system as they are, without any escaping of commas or
    // colons.
    const QByteArray options = "lowerdir=" + QFile::encodeName(lower) +
                               ",upperdir=" + QFile::encodeName(upper) +
                               ",workdir=" + QFile::encodeName(work);
    if (::mount("overlay", QFile::encodeName(where).constData(), "overlay", 0,
                options.constData()) != 0)
        why_not_ = "the overlay could not be mounted: " + QString::fromLocal8Bit(strerror(errno));
}

OverlayMount::~OverlayMount() {
    if (mounted())
        ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
}

// Root and /dev/fuse are checked before the program is looked up, so why_not names the first thing
// missing.
FuseMount::FuseMount(const QString& program, const QStringList& args, const QString& where)
    : where_(where) {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_not_ = "FUSE needs root and /dev/fuse";
        return;
    }
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        why_not_ = program + " is not installed";
        return;
    }
    QDir().mkpath(where);
    // The program stays in the background, serving the mount, until it is unmounted.
    if (QProcess::execute(path, QStringList(args) << where) != 0)
        why_not_ = program + " could not mount " + where;
}

FuseMount::~FuseMount() {
    if (mounted())
        ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
}

// Each missing requirement stops construction with its own reason, and nothing is created before
// the tools are found.
FatDisk::FatDisk(const QString& image, const QString& where) : where_(where) {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_not_ = "FUSE needs root and /dev/fuse";
        return;
    }
    const QString fusefat = QStandardPaths::findExecutable("fusefat");
    QString mkfs = QStandardPaths::findExecutable("mkfs.fat");
    if (mkfs.isEmpty())
        mkfs = QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin"});
    if (fusefat.isEmpty() || mkfs.isEmpty()) {
        why_not_ = "fusefat and mkfs.fat (packages fusefat, dosfstools) are not installed";
        return;
    }
    QFile file(image);
    // The image is a 64 MiB file (64 << 20 = 67108864 bytes), created or truncated and then grown
    // to that size.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(64 << 20)) {
        why_not_ = "cannot make the disk image";
        return;
    }
    file.close();
    QDir().mkpath(where);
    // FAT32: its root folder has a place of its own, so no folder shares its number.
    if (QProcess::execute(mkfs, {"-F", "32", image}) != 0) {
        why_not_ = "mkfs.fat failed";
        return;
    }
    // `where` was created above, before mkfs.fat ran. If mounting fails the image stays and
    // why_not explains the failure.
    if (QProcess::execute(fusefat, {"-o", "rw+,use_ino", image, where}) != 0) {
        why_not_ = "fusefat could not mount the disk";
        return;
    }
}

FatDisk::~FatDisk() {
    if (mounted())
        ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
}

}  // namespace vorel::test
