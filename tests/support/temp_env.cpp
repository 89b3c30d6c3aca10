#include "tests/support/temp_env.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace vorel::test {

namespace {

QTemporaryDir make_dir() {
    // Never under the caller's TMPDIR if that points into a previous TempEnv.
    return QTemporaryDir(QStringLiteral("/tmp/vorel-test-XXXXXX"));
}

}  // namespace

TempEnv::TempEnv() : dir_(make_dir()) {
    if (!dir_.isValid()) throw std::runtime_error("cannot create temporary folder");
    const struct {
        const char* var;
        const char* sub;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
        {"FLATPAK_SYSTEM_DIR", "flatpak-system"},
        {"FLATPAK_CONFIG_DIR", "flatpak-config"},
        {"FLATPAK_RUN_DIR", "flatpak-run"},
    };
    for (const auto& f : folders) {
        const QString path = dir_.filePath(QString::fromLatin1(f.sub));
        QDir().mkpath(path);
        set(f.var, QFile::encodeName(path));
    }
    QFile::setPermissions(runtime_dir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A user installation must not pick up a FLATPAK_USER_DIR from the outer environment.
    saved_.emplace("FLATPAK_USER_DIR", qEnvironmentVariableIsSet("FLATPAK_USER_DIR")
                                           ? std::optional(qgetenv("FLATPAK_USER_DIR"))
                                           : std::nullopt);
    qunsetenv("FLATPAK_USER_DIR");
}

TempEnv::~TempEnv() {
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void TempEnv::set(const char* name, const QByteArray& value) {
    if (!saved_.count(name)) {
        saved_.emplace(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                             : std::nullopt);
    }
    qputenv(name, value);
}

QString TempEnv::home() const { return dir_.filePath("home"); }
QString TempEnv::config_home() const { return dir_.filePath("home/.config"); }
QString TempEnv::data_home() const { return dir_.filePath("home/.local/share"); }
QString TempEnv::cache_home() const { return dir_.filePath("home/.cache"); }
QString TempEnv::runtime_dir() const { return dir_.filePath("runtime"); }
QString TempEnv::flatpak_system_dir() const { return dir_.filePath("flatpak-system"); }
QString TempEnv::flatpak_user_dir() const { return dir_.filePath("home/.local/share/flatpak"); }

}  // namespace vorel::test
