#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace vorel::test {

// One row of the Lutris client's `games` table; absent values are NULL.
struct GameRow {
    std::optional<std::string> installer_slug;
    int installed = 1;
    std::optional<std::string> directory = std::nullopt;
    std::string name = "A game";
};

// Writes a games database in the client's own schema at `path` (folders created), with `rows`.
void make_pga_db(const QString& path, const std::vector<GameRow>& rows);

// The slugs, installed flags and folders of every row, "slug|installed|directory" in row order.
QStringList pga_rows(const QString& path);

// Recording stand-ins for the programs the Lutris provider runs: `lutris`, `which` and `flatpak`
// in a folder of their own. Each appends "<program> <args...>" to one call log. `which lutris`
// succeeds when the `lutris` stand-in exists. A program waits while its gate file exists.
class LutrisStandIns {
public:
    explicit LutrisStandIns(const QString& dir);

    QString bin() const { return bin_; }
    // Recreates one stand-in with its exit status and the text it writes to standard error;
    // `present` false deletes it.
    void set(const QString& program, int exit_code, const QString& error_text = {},
             bool present = true);
    // While the gate of `program` exists, that stand-in waits (after recording its call).
    QString gate(const QString& program) const;
    void close_gate(const QString& program) const;  // creates the gate file
    void open_gate(const QString& program) const;   // removes it
    QStringList calls() const;

private:
    QString bin_;
    QString log_;
};

// For its lifetime the test runs as an ordinary user where it runs as root: every root-owned file
// under `root` is given to that user and the effective ids are switched, and back when it ends.
// Outside the home folder a removal deletes only the user's own folders, and for root none, so
// the tests of such removals are a user's.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const QString& root);
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool switched_ = false;
};

// A private mount namespace for the calling thread, so that a test can mount without touching
// the machine (the processes it starts from this thread, a daemon too, see its mounts); false
// where mounting is not allowed (not root).
bool private_mounts();

// Mounts `source` again at `where` (a bind mount) until the object goes.
class BindMount {
public:
    BindMount(const QString& source, const QString& where);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString where_;
    bool mounted_ = false;
};

// An overlay of the kernel's at `where`: `lower` shown with the changes kept in `upper` (and
// `work`, the overlay's own), until the object goes.
class OverlayMount {
public:
    OverlayMount(const QString& lower, const QString& upper, const QString& work,
                 const QString& where);
    ~OverlayMount();
    OverlayMount(const OverlayMount&) = delete;
    OverlayMount& operator=(const OverlayMount&) = delete;
    bool mounted() const { return why_not_.isEmpty(); }
    QString why_not() const { return why_not_; }

private:
    QString where_;
    QString why_not_;
};

// A FUSE file system that `program` (bindfs, mergerfs, fuse-overlayfs) mounts at `where` when
// run with `args` and then `where`, until the object goes. Needs root, /dev/fuse and the
// program; `why_not` says which is missing.
class FuseMount {
public:
    FuseMount(const QString& program, const QStringList& args, const QString& where);
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    bool mounted() const { return why_not_.isEmpty(); }
    QString why_not() const { return why_not_; }

private:
    QString where_;
    QString why_not_;
};

// A FAT disk, which ignores letter case, mounted at `where` through FUSE (fusefat, numbering
// each file by its place on the disk, as the kernel's own driver keeps one inode for every
// spelling) until the object goes. Needs root, /dev/fuse, fusefat and mkfs.fat; `why_not` says
// which is missing.
class FatDisk {
public:
    FatDisk(const QString& image, const QString& where);
    ~FatDisk();
    FatDisk(const FatDisk&) = delete;
    FatDisk& operator=(const FatDisk&) = delete;
    bool mounted() const { return why_not_.isEmpty(); }
    QString why_not() const { return why_not_; }

private:
    QString where_;
    QString why_not_;
};

// Serves a curated list and, for each game, its record and page on `server` (one server for
// both services). `games` are "game-slug" or "game-slug:installer-slug" lines.
struct ServedGame {
    std::string game_slug;
    std::string record;  // JSON body of /api/games/<slug>
    std::string page;    // HTML body of /games/<slug>/
    int status = 200;
    int delay_ms = 0;
};
void serve_list(HttpTestServer& server, const std::string& list_text);
void serve_game(HttpTestServer& server, const ServedGame& game);

// Answers of the services in trouble, as real web servers give them: an error page in HTML
// (a 502 or 503 from the proxy in front, a 500 from the application), and the web service's rate
// limit: 429 with a JSON "detail" and the seconds to wait in Retry-After.
HttpResponse error_page(int status);
HttpResponse throttled(int retry_after_seconds);

// A page whose "#screenshots" block links the given addresses.
std::string screenshot_page(const std::vector<std::string>& links);
// A record with name, description and icon.
std::string game_record(const std::string& name, const std::string& description,
                        const std::string& icon_url);

}  // namespace vorel::test
