#include "vorel-frontend/src/helpers.h"

#include <QStringList>
#include <QUrl>

#include "libvorel/flatpak_ref.h"

namespace vorel::frontend::helpers {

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

FlatpakRefInfo parse_flatpakref(const QString& text) {
    const flatpak_ref::Keys keys = flatpak_ref::read(text);
    return {keys.title.isEmpty() ? keys.name : keys.title, keys.name, keys.url};
}

bool is_web_address(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool is_openable_url(const QString& link) {
    // The text itself must be the address: leading white space or a leading "-" would make the
    // opener read it as something else.
    if (link.isEmpty() || link.front().isSpace() || link.front() == u'-')
        return false;
    return is_web_address(link);
}

}  // namespace vorel::frontend::helpers

namespace vorel::frontend::helpers {

std::optional<VorelDaemonProxy> get_proxy(const SharedProxy& shared_proxy) {
    return shared_proxy->with([](DaemonSession& session) { return session.proxy; });
}

QString get_display_name(const AppWindow& window, const QString& package_id) {
    const AppDetailData detail = window.get_detail();
    if (package_id == detail.flatpak_id || package_id == detail.native_id ||
        package_id == detail.lutris_id)
        return detail.name;
    for (const PackageItem& row : window.get_package_rows()) {
        if (row.id == package_id)
            return row.name;
    }
    for (const PackageItem& row : window.get_available_updates()) {
        if (row.id == package_id)
            return row.name;
    }
    return package_id;
}

QString provider_display_name(Provider provider) {
    switch (provider) {
        case Provider::Flatpak:
            return QStringLiteral("Flatpak");
        case Provider::Distrobox:
            return QStringLiteral("Native");
        case Provider::Lutris:
            return QStringLiteral("Lutris");
        case Provider::AppImage:
            return QStringLiteral("AppImage");
    }
    return QStringLiteral("Flatpak");
}

Provider provider_from_display_name(const QString& name) {
    for (Provider provider :
         {Provider::Flatpak, Provider::Distrobox, Provider::Lutris, Provider::AppImage}) {
        if (name == provider_display_name(provider))
            return provider;
    }
    return Provider::Flatpak;
}

}  // namespace vorel::frontend::helpers
