#pragma once

#include <string_view>

#include "libvorel/types.h"

namespace vorel {

// A package id as both programs see it, read once. The forms:
//   "appimage:" stem                     an integrated AppImage
//   a path ending in ".appimage"         an AppImage file (any letter case)
//   "lutris:" slug                       a Lutris game
//   an application id                    a Flatpak application: no '/' or ';', no prefix, and
//                                        at least two dots
//   "distrobox:" container:name:type     a native package in a container
//   a path                               a native package file (".deb", ".rpm", ...)
//   anything else                        handed to the native source, which refuses what it
//                                        cannot read
// The prefixes are exact bytes. The views point into the text that was read: keep it alive.
struct PackageId {
    enum class Prefix { None, AppImage, Lutris, Distrobox };
    // The form that decides which source handles the id: the marks are tested as `Form` lists
    // them, so lutris:x.AppImage is an AppImage file and appimage:a.b.c an AppImage stem.
    enum class Form {
        AppImageStem,
        AppImageFile,
        LutrisSlug,
        FlatpakApp,
        DistroboxPackage,
        Path,
        Other
    };

    std::string_view text;
    Prefix prefix = Prefix::None;
    // The text after the prefix; the whole text without one.
    std::string_view body;
    Form form = Form::Other;
    // The whole text, lower-cased, ends in ".appimage".
    bool appimage_file_name = false;
    // No prefix, no '/' or ';', and at least two dots.
    bool flatpak_shaped = false;
};

PackageId read_package_id(std::string_view id);

// The rules over a read id. Each keeps its own order of the marks, and the programs rely on the
// differences; they are decided here side by side so that they stay apart only where meant to.

// The source that handles the id: installs, removals, launches and detail queries.
Provider handling_provider(const PackageId& id);
// The source that updates the id: as `handling_provider`, except that Lutris games are left to
// the native source (which refuses them: the Lutris client updates its own games).
Provider updating_provider(const PackageId& id);
// The provider a transaction record names: "lutris:" wins over the AppImage file ending, so
// lutris:x.AppImage is recorded as Lutris although the AppImage source handles it.
Provider recorded_provider(const PackageId& id);

// Where the window looks for the icon of a package it knows only by id (a tracked
// transaction): games have none offline, an AppImage stem has its icon store, a Flatpak-shaped
// id the Flatpak data, and anything else (paths too) the native sources under the package name.
struct IdIcon {
    enum class Source { None, AppImageStore, Flatpak, Native };
    Source source = Source::None;
    // For the AppImage store: the stem, every leading "appimage:" removed.
    std::string_view stem;
};
IdIcon icon_by_id(const PackageId& id);

// The AppImage stem of a package the AppImage source listed: the id without one leading
// "appimage:", the whole id when it has none.
std::string_view listed_appimage_stem(const PackageId& id);

}  // namespace vorel
