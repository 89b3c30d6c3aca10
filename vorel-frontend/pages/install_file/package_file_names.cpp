#include "vorel-frontend/pages/install_file/package_file_names.h"

#include <QStringList>

namespace vorel::frontend::package_files {

namespace {

bool starts_with_digit(const QString& text) {
    return !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
}

}  // namespace

bool is_pkg_file(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ending : {".deb", ".rpm", ".pkg.tar.xz", ".pkg.tar.zst", ".appimage"}) {
        if (lower.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

QString pkg_name_from_filename(const QString& file_name) {
    if (file_name.endsWith(QLatin1String(".deb"))) {
        const qsizetype underscore = file_name.indexOf(u'_');
        return underscore < 0 ? file_name : file_name.left(underscore);
    }
    if (file_name.endsWith(QLatin1String(".rpm"))) {
        const QString stem = file_name.chopped(4);
        const qsizetype dash = stem.indexOf(u'-');
        if (dash >= 0 && starts_with_digit(stem.mid(dash + 1)))
            return stem.left(dash);
        return stem;
    }
    QString stem = file_name;
    if (stem.endsWith(QLatin1String(".pkg.tar.zst")))
        stem.chop(12);
    else if (stem.endsWith(QLatin1String(".pkg.tar.xz")))
        stem.chop(11);
    const QStringList pieces = stem.split(u'-');  // empty pieces are kept
    QStringList before;
    for (const QString& piece : pieces) {
        if (starts_with_digit(piece))
            break;
        before.append(piece);
    }
    return before.join(u'-');
}

}  // namespace vorel::frontend::package_files
