#include "vorel-daemon/providers/lutris/database.h"

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/logging.h"

namespace vorel::daemon::providers::lutris {

namespace {

auto log() {
    return logger("vorel_daemon::providers::lutris");
}

struct ConnectionClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kInstalledQuery = "SELECT installer_slug FROM games WHERE installed = 1";
constexpr const char* kDirectoryQuery =
    "SELECT directory FROM games WHERE installer_slug = ?1 AND installed = 1";
constexpr const char* kOtherInstalled =
    "SELECT installer_slug, directory FROM games WHERE installed = 1 AND directory IS NOT NULL "
    "AND NOT (installer_slug IS ?1 AND directory IS ?2)";
constexpr const char* kDeleteRows =
    "DELETE FROM games WHERE installer_slug = ?1 AND (installed IS NOT 1 OR directory IS NULL OR "
    "directory = '' OR directory IS ?2)";

// Opens the client's database read-write without ever creating it: a database that vanished
// between the search and the open is an error, not a new empty file in the client's folder.
Expected<Connection, std::string> open_database(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK)
        return std::string(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return db;
}

Expected<Statement, std::string> prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        return std::string(sqlite3_errmsg(db));
    return statement;
}

bool bind_text(sqlite3_stmt* statement, const std::string& text, int index = 1) {
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string_view column_text(sqlite3_stmt* statement, int column = 0) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

}  // namespace

std::vector<std::filesystem::path> find_lutris_dbs(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> found;
    for (const char* relative : {".var/app/net.lutris.Lutris/data/lutris/pga.db",
                                 ".config/lutris/pga.db", ".local/share/lutris/pga.db"}) {
        std::filesystem::path candidate = home / relative;
        std::error_code error;
        if (std::filesystem::exists(candidate, error))
            found.push_back(std::move(candidate));
    }
    return found;
}

std::optional<std::filesystem::path> find_lutris_db(const std::filesystem::path& home) {
    auto found = find_lutris_dbs(home);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::set<std::string> read_installed_slugs(const std::filesystem::path& path) {
    std::set<std::string> slugs;
    auto db = open_database(path);
    if (!db.ok()) {
        log()->warn("Failed to open Lutris database: {}", db.error());
        return slugs;
    }
    auto query = prepare(db.value().get(), kInstalledQuery);
    if (!query.ok()) {
        log()->warn("Failed to prepare query: {}", query.error());
        return slugs;
    }
    sqlite3_stmt* statement = query.value().get();
    // A step that fails (the client holding its lock too long, say) ends the reading with what
    // was read so far.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) != SQLITE_TEXT)
            continue;
        const std::string_view slug = column_text(statement);
        if (is_valid_utf8(slug))
            slugs.emplace(slug);
    }
    return slugs;
}

Result<std::optional<std::string>> read_game_directory(const std::filesystem::path& path,
                                                       const std::string& installer_slug) {
    auto db = open_database(path);
    if (!db.ok())
        return VorelError::provider_error("Failed to open Lutris database: " + db.error());
    sqlite3* connection = db.value().get();
    auto query = prepare(connection, kDirectoryQuery);
    if (!query.ok())
        return VorelError::provider_error("Failed to query game: " + query.error());
    sqlite3_stmt* statement = query.value().get();
    if (!bind_text(statement, installer_slug))
        return VorelError::provider_error("Failed to query game directory: " +
                                          std::string(sqlite3_errmsg(connection)));
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return std::optional<std::string>{};
    if (rc != SQLITE_ROW)
        return VorelError::provider_error("Failed to query game directory: " +
                                          std::string(sqlite3_errmsg(connection)));
    switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_TEXT:
            break;
        case SQLITE_NULL:
            return VorelError::provider_error(
                "Failed to query game directory: the directory is NULL");
        default:
            return VorelError::provider_error(
                "Failed to query game directory: the directory is not text");
    }
    const std::string_view folder = column_text(statement);
    if (!is_valid_utf8(folder))
        return VorelError::provider_error(
            "Failed to query game directory: the directory is not valid UTF-8");
    return std::optional<std::string>(std::string(folder));
}

Expected<std::vector<InstalledGame>, std::string> read_other_installed_games(
    const std::filesystem::path& path, const std::string& installer_slug,
    const std::string& folder) {
    auto db = open_database(path);
    if (!db.ok())
        return db.error();
    sqlite3* connection = db.value().get();
    auto query = prepare(connection, kOtherInstalled);
    if (!query.ok())
        return query.error();
    sqlite3_stmt* statement = query.value().get();
    if (!bind_text(statement, installer_slug, 1) || !bind_text(statement, folder, 2))
        return std::string(sqlite3_errmsg(connection));
    std::vector<InstalledGame> games;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // A game with an unreadable slug is still a game whose files must stay.
        const std::string_view slug = column_text(statement, 0);
        games.push_back({utf8_lossy(slug), std::string(column_text(statement, 1))});
    }
    // Unlike a listing, a partial answer here could let another game's folder be deleted.
    if (rc != SQLITE_DONE)
        return std::string(sqlite3_errmsg(connection));
    return games;
}

Result<void> delete_game_rows(const std::filesystem::path& path, const std::string& installer_slug,
                              const std::string& folder) {
    auto db = open_database(path);
    if (!db.ok())
        return VorelError::provider_error("Failed to open Lutris database: " + db.error());
    sqlite3* connection = db.value().get();
    auto statement = prepare(connection, kDeleteRows);
    const auto failed = [&] {
        return VorelError::provider_error("Failed to remove game from database: " +
                                          std::string(sqlite3_errmsg(connection)));
    };
    if (!statement.ok())
        return VorelError::provider_error("Failed to remove game from database: " +
                                          statement.error());
    if (!bind_text(statement.value().get(), installer_slug, 1) ||
        !bind_text(statement.value().get(), folder, 2))
        return failed();
    if (sqlite3_step(statement.value().get()) != SQLITE_DONE)
        return failed();
    return {};
}

}  // namespace vorel::daemon::providers::lutris
