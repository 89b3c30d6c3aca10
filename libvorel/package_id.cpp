#include "libvorel/package_id.h"

#include <QString>
#include <algorithm>

namespace vorel {

namespace {

constexpr std::string_view kAppImagePrefix = "appimage:";
constexpr std::string_view kLutrisPrefix = "lutris:";
constexpr std::string_view kDistroboxPrefix = "distrobox:";
constexpr std::string_view kAppImageEnding = ".appimage";

// Whether the text ends in ".appimage" once lower-cased with the full Unicode mapping.
bool ends_in_appimage(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
            .toLower()
            .endsWith(QLatin1String(kAppImageEnding.data(),
                                    static_cast<qsizetype>(kAppImageEnding.size())));
    }
    if (text.size() < kAppImageEnding.size())
        return false;
    const std::string_view tail = text.substr(text.size() - kAppImageEnding.size());
    return std::equal(tail.begin(), tail.end(), kAppImageEnding.begin(), [](char c, char lower) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
    });
}

}  // namespace

PackageId read_package_id(std::string_view text) {
    PackageId id;
    id.text = text;
    id.body = text;
    if (text.starts_with(kAppImagePrefix)) {
        id.prefix = PackageId::Prefix::AppImage;
        id.body.remove_prefix(kAppImagePrefix.size());
    } else if (text.starts_with(kLutrisPrefix)) {
        id.prefix = PackageId::Prefix::Lutris;
        id.body.remove_prefix(kLutrisPrefix.size());
    } else if (text.starts_with(kDistroboxPrefix)) {
        id.prefix = PackageId::Prefix::Distrobox;
        id.body.remove_prefix(kDistroboxPrefix.size());
    }
    id.appimage_file_name = ends_in_appimage(text);
    const bool separator = text.find_first_of("/;") != std::string_view::npos;
    id.flatpak_shaped = id.prefix == PackageId::Prefix::None && !separator &&
                        std::count(text.begin(), text.end(), '.') >= 2;

    using Form = PackageId::Form;
    if (id.prefix == PackageId::Prefix::AppImage)
        id.form = Form::AppImageStem;
    else if (id.appimage_file_name)
        id.form = Form::AppImageFile;
    else if (id.prefix == PackageId::Prefix::Lutris)
        id.form = Form::LutrisSlug;
    else if (id.flatpak_shaped)
        id.form = Form::FlatpakApp;
    else if (id.prefix == PackageId::Prefix::Distrobox)
        id.form = Form::DistroboxPackage;
    else if (text.find('/') != std::string_view::npos)
        id.form = Form::Path;
    else
        id.form = Form::Other;
    return id;
}

Provider handling_provider(const PackageId& id) {
    switch (id.form) {
        case PackageId::Form::AppImageStem:
        case PackageId::Form::AppImageFile:
            return Provider::AppImage;
        case PackageId::Form::LutrisSlug:
            return Provider::Lutris;
        case PackageId::Form::FlatpakApp:
            return Provider::Flatpak;
        case PackageId::Form::DistroboxPackage:
        case PackageId::Form::Path:
        case PackageId::Form::Other:
            break;
    }
    return Provider::Distrobox;
}

Provider updating_provider(const PackageId& id) {
    const Provider handler = handling_provider(id);
    return handler == Provider::Lutris ? Provider::Distrobox : handler;
}

Provider recorded_provider(const PackageId& id) {
    if (id.prefix == PackageId::Prefix::Lutris)
        return Provider::Lutris;
    return handling_provider(id);
}

IdIcon icon_by_id(const PackageId& id) {
    switch (id.prefix) {
        case PackageId::Prefix::Lutris:
            return {};
        case PackageId::Prefix::AppImage: {
            std::string_view stem = id.body;
            while (stem.starts_with(kAppImagePrefix))
                stem.remove_prefix(kAppImagePrefix.size());
            return {IdIcon::Source::AppImageStore, stem};
        }
        case PackageId::Prefix::Distrobox:
        case PackageId::Prefix::None:
            break;
    }
    // The AppImage file ending plays no part here: such a path is looked up as a native package.
    return {id.flatpak_shaped ? IdIcon::Source::Flatpak : IdIcon::Source::Native, {}};
}

std::string_view listed_appimage_stem(const PackageId& id) {
    return id.prefix == PackageId::Prefix::AppImage ? id.body : id.text;
}

}  // namespace vorel
