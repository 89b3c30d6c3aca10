#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "vorel-frontend/icons/icon_paths.h"

namespace vorel::test {

namespace fs = std::filesystem;

// Writes `bytes` to `path`, creating the folders on the way.
void write_file(const fs::path& path, const QByteArray& bytes);

// A PNG of `width` x `height` filled with `color`.
QByteArray png_bytes(int width, int height, QColor color = Qt::red);
void write_png(const fs::path& path, int width, int height, QColor color = Qt::red);
// An image in any format Qt writes ("jpeg", "webp", "gif", ...).
QByteArray image_bytes(const QImage& image, const char* format);

// An SVG document of the given declared size: one rectangle covering the view box.
QByteArray svg_bytes(const QString& width, const QString& height, const QString& view_box = {},
                     const QString& fill = QStringLiteral("#ff0000"));
QByteArray gzip(const QByteArray& data);

// An index.theme for a theme with the given folders ("48x48/apps" and so on, sizes read from
// the folder name, "scalable/..." as Scalable 16-512) and parents.
QByteArray index_theme(const std::vector<std::string>& folders, const std::string& inherits = {});

// A sandbox with a home, a configuration folder and a system root, and the icon paths of it.
struct IconSandbox {
    IconSandbox();
    QTemporaryDir dir;
    fs::path root;    // the temporary folder
    fs::path home;    // root/home
    fs::path system;  // root/system, standing for "/"
    frontend::icons::IconPaths paths;

    fs::path config() const { return paths.config_dir; }
    fs::path usr_icons() const { return system / "usr/share/icons"; }
    // Adds a theme under usr/share/icons with its index.
    void add_theme(const std::string& name, const std::vector<std::string>& folders,
                   const std::string& inherits = {});
};

}  // namespace vorel::test
