#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace vorel::test {

// A fresh home and fresh XDG/Flatpak folders for one test. Sets HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR (mode 0700), TMPDIR, FLATPAK_SYSTEM_DIR,
// FLATPAK_CONFIG_DIR and FLATPAK_RUN_DIR to folders inside one temporary folder, and restores the
// previous values when destroyed. GLib caches HOME at its first use, so a test that uses GLib must
// create this before touching GLib (one test per process).
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString root() const { return dir_.path(); }
    QString home() const;
    QString config_home() const;
    QString data_home() const;
    QString cache_home() const;
    QString runtime_dir() const;
    QString flatpak_system_dir() const;
    // The user installation libflatpak uses with this environment.
    QString flatpak_user_dir() const;

    // Sets a variable for the lifetime of this object (restored afterwards).
    void set(const char* name, const QByteArray& value);

private:
    QTemporaryDir dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

}  // namespace vorel::test
