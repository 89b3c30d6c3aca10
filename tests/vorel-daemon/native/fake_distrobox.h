#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_env.h"

namespace vorel::test {

// The stand-in container world of tests/fixtures/distrobox for one test: its commands first on
// PATH, its state in the test's temporary folder. `distrobox enter` runs the real install and
// uninstall scripts under `unshare --mount` with the container's trees bind-mounted on /usr/bin,
// /usr/share/applications and /usr/share/icons (needs root, as in CI).
class FakeDistrobox {
public:
    explicit FakeDistrobox(TempEnv& env);

    // The stand-ins' folder and the PATH that puts it first.
    static QString bin_dir();
    QString path_value() const;
    QString state_dir() const { return state_; }
    QString container_dir(const QString& name) const;

    // Creates a container as `distrobox create` would (calls.log is cleared afterwards).
    void add_container(const QString& name);
    // A file in the container's folder (flags such as "export-fails").
    void touch_in_container(const QString& name, const QString& file);

    // The host's `distrobox` calls, arguments separated by tabs.
    QStringList calls() const;
    // The package-manager calls made inside the container.
    QStringList pm_calls(const QString& container) const;

    // A package file of the stand-in format: a tar holding ./.PKGINFO (the name and `flags`
    // lines) and `files` (path below "/" -> content; paths in `executables` get mode 755).
    struct PackageContents {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> executables;
        std::vector<std::string> flags;  // "refuse=all", "gate=<path>", ...
    };
    QString make_package(const QString& file_name, const PackageContents& contents) const;

private:
    QString root_;
    QString state_;
};

// Whole file contents, or "<missing>".
std::string read_file(const QString& path);
// Writes a file, creating its folders.
void write_file(const QString& path, const std::string& content);

}  // namespace vorel::test
