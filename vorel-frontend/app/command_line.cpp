#include "vorel-frontend/app/command_line.h"

#include <QDir>
#include <QStringDecoder>
#include "vorel-frontend/pages/install_file/package_file_names.h"

namespace vorel::frontend {

namespace {

QString strip_repeated(QString text, QLatin1String prefix) {
    while (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

}  // namespace

CommandLine::Action CommandLine::action() const {
    if (manage || (catalogue_id && catalogue_id->isEmpty()))
        return Action::ShowInstalled;
    if (catalogue_id)
        return Action::ShowDetail;
    if (reference_url)
        return Action::OfferReference;
    return Action::None;
}

QStringList arguments_from_argv(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(QByteArrayView(argv[i]));
        arguments.append(decoder.hasError() ? QString() : text);
    }
    return arguments;
}

CommandLine parse_command_line(const QStringList& arguments, const QString& working_dir) {
    CommandLine line;
    line.manage = arguments.contains(QStringLiteral("--manage-extensions"));

    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("appstream://")) ||
            argument.startsWith(QLatin1String("appstream:"))) {
            QString id = strip_repeated(argument, QLatin1String("appstream://"));
            id = strip_repeated(id, QLatin1String("appstream:"));
            line.catalogue_id = strip_repeated(id, QLatin1String("//"));
            break;
        }
    }

    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("flatpak+https://")) ||
            argument.startsWith(QLatin1String("flatpak+http://"))) {
            line.reference_url = strip_repeated(argument, QLatin1String("flatpak+"));
            break;
        }
    }

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!package_files::is_pkg_file(argument))
            continue;
        PackageFileArgument file;
        // A relative path would be read by the daemon against its own working folder, and a bare
        // "vlc_1.0_amd64.deb" (no "/") would even be taken for a Flatpak id.
        file.path = QDir::cleanPath(QDir(working_dir).absoluteFilePath(argument));
        const qsizetype slash = argument.lastIndexOf(u'/');
        file.file_name = slash < 0 ? argument : argument.mid(slash + 1);
        if (file.file_name.isEmpty())
            file.file_name = argument;
        file.package_name = package_files::pkg_name_from_filename(file.file_name);
        file.is_appimage = argument.toLower().endsWith(QLatin1String(".appimage"));
        line.package_file = file;
        break;
    }
    return line;
}

}  // namespace vorel::frontend
