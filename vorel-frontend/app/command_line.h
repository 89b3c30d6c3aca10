#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vorel::frontend {

// The package file named on the command line.
struct PackageFileArgument {
    QString path;          // absolute, so that the daemon (another working folder) finds the file
    QString file_name;     // last component of the argument as given
    QString package_name;  // package_files::pkg_name_from_filename of the file name
    bool is_appimage = false;
    bool operator==(const PackageFileArgument&) const = default;
};

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Action {
        None,            // open on the home page
        ShowInstalled,   // --manage-extensions, or an "appstream:" link with an empty id
        ShowDetail,      // an "appstream:" link naming an application
        OfferReference,  // a "flatpak+https://" or "flatpak+http://" link
    };

    bool manage = false;
    std::optional<QString> catalogue_id;
    std::optional<QString> reference_url;  // without "flatpak+"
    std::optional<PackageFileArgument> package_file;

    // The one page decision; a package file is handled on top of it in every case.
    Action action() const;
};

// Decodes the process arguments. An argument that is not valid UTF-8 becomes an empty text, which
// no pass takes, while the program name keeps its position.
QStringList arguments_from_argv(int argc, char** argv);

// Reads the arguments (program name first) in the four passes. Relative package paths are made
// absolute against `working_dir`.
CommandLine parse_command_line(const QStringList& arguments, const QString& working_dir);

}  // namespace vorel::frontend
