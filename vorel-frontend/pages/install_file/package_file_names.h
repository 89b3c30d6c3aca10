#pragma once

#include <QString>

namespace vorel::frontend::package_files {

// True when the name, lower-cased, ends in one of the package file endings we install
// (".deb", ".rpm", ".pkg.tar.xz", ".pkg.tar.zst", ".appimage"). The file need not exist.
bool is_pkg_file(const QString& name);

// The package name a package file's name stands for (vlc_3.0.20-1_amd64.deb gives vlc); used as
// the search term for a catalogue alternative. The ending tests are case-sensitive.
QString pkg_name_from_filename(const QString& file_name);

}  // namespace vorel::frontend::package_files
