#include "vorel-daemon/providers/native/distrobox_scripts.h"

namespace vorel::daemon::providers {

// Every expansion is quoted: paths and names are data, never words of a command line.
const std::string_view kInstallScript = R"SCRIPT(#!/bin/bash
# Installs a package file with the container's package manager and exports its desktop entries,
# icons and commands to the home folder, which the host shares. Every name exported is written
# to the export log, which the daemon reads back.
set -euo pipefail

# The daemon names the files relative to the folder it starts the script in, the home folder:
# `distrobox enter` joins its words into a command line, where a home folder with blanks or
# quotes would come apart. Made absolute here, they stay quoted.
DEST="$1"
PKG_TYPE="$2"
EXPORT_LOG="$3"
[[ "$DEST" == /* ]] || DEST="$PWD/$DEST"
[[ "$EXPORT_LOG" == /* ]] || EXPORT_LOG="$PWD/$EXPORT_LOG"

CONTAINER_NAME="$(grep '^name=' /run/.containerenv 2>/dev/null | cut -d '"' -f 2 || true)"
ENTER_PREFIX="distrobox-enter"
if [ -n "$CONTAINER_NAME" ]; then
    ENTER_PREFIX="$ENTER_PREFIX -n $CONTAINER_NAME"
fi
ENTER_PREFIX="$ENTER_PREFIX --"

touch "$EXPORT_LOG"

case "$PKG_TYPE" in
    deb)
        sudo apt-get update -qq
        PKG_NAME="$(dpkg-deb --field "$DEST" Package)"
        if ! sudo apt-get install -y "$DEST"; then
            sudo dpkg -i "$DEST"
            sudo apt-get install -f -y
        fi
        PKG_FILES="$(dpkg -L "$PKG_NAME" 2>/dev/null || true)"
        ;;
    rpm)
        PKG_NAME="$(rpm -qp --queryformat '%{NAME}' "$DEST" 2>/dev/null)"
        sudo dnf install -y "$DEST"
        PKG_FILES="$(rpm -ql "$PKG_NAME" 2>/dev/null || true)"
        ;;
    pacman)
        sudo pacman -Sy --noconfirm
        PKG_INFO="$(pacman -Qip "$DEST" 2>/dev/null)"
        PKG_NAME="$(printf '%s\n' "$PKG_INFO" | awk '/^Name[[:space:]]/ { print $3 }')"
        sudo pacman -U --noconfirm "$DEST"
        PKG_FILES="$(pacman -Ql "$PKG_NAME" 2>/dev/null | awk '{ print $2 }' || true)"
        ;;
    *)
        exit 1
        ;;
esac

printf 'pkgname:%s\n' "$PKG_NAME" >> "$EXPORT_LOG"

if [ -z "$PKG_FILES" ]; then
    exit 0
fi

# A name goes into file names, the export log and the wrappers' command lines: only plain ones.
plain_name() {
    case "$1" in
        '' | -* | *[!A-Za-z0-9._+@-]*) return 1 ;;
        *) return 0 ;;
    esac
}

while IFS= read -r path; do
    case "$path" in
        /usr/share/icons/* | /usr/share/pixmaps/*) ;;
        *) continue ;;
    esac
    [ -f "$path" ] || continue
    target="$HOME/.local/share/${path#/usr/share/}"
    mkdir -p "${target%/*}"
    cp -- "$path" "$target" 2>/dev/null || true
done <<< "$PKG_FILES"
gtk-update-icon-cache -q "$HOME/.local/share/icons/hicolor" 2>/dev/null || true

while IFS= read -r path; do
    case "$path" in
        */applications/*.desktop) ;;
        *) continue ;;
    esac
    [ -f "$path" ] || continue
    file="${path##*/}"
    name="${file%.desktop}"
    plain_name "$name" || continue
    mkdir -p "$HOME/.local/share/applications"
    while IFS= read -r line; do
        # Readers of desktop entries ignore blanks before the key and around "=". Patterns, not
        # a regular expression: those fail on bytes that are not text in the locale.
        key="" value=""
        if [[ "$line" == *=* ]]; then
            key="${line%%=*}"
            key="${key#"${key%%[![:blank:]]*}"}"
            key="${key%"${key##*[![:blank:]]}"}"
            value="${line#*=}"
            value="${value#"${value%%[![:blank:]]*}"}"
        fi
        case "$key" in
            Exec) printf '%s\n' "Exec=$ENTER_PREFIX $value" ;;
            TryExec) ;;
            Icon)
                case "$value" in
                    /usr/share/icons/?* | /usr/share/pixmaps/?*)
                        printf '%s\n' "Icon=$HOME/.local/share/${value#/usr/share/}" ;;
                    *) printf '%s\n' "$line" ;;
                esac
                ;;
            *) printf '%s\n' "$line" ;;
        esac
    done < "$path" > "$HOME/.local/share/applications/$name.desktop"
    printf 'app:%s\n' "$name" >> "$EXPORT_LOG"
done <<< "$PKG_FILES"

while IFS= read -r path; do
    case "${path%/*}" in
        /usr/bin | /usr/local/bin | /bin) ;;
        *) continue ;;
    esac
    file="${path##*/}"
    plain_name "$file" || continue
    if [ ! -f "$path" ] || [ ! -x "$path" ]; then
        continue
    fi
    mkdir -p "$HOME/.local/bin"
    if ! distrobox-export --bin "$path" --export-path "$HOME/.local/bin" 2>/dev/null; then
        printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$ENTER_PREFIX" "$path" > "$HOME/.local/bin/$file"
        chmod +x "$HOME/.local/bin/$file"
    fi
    printf 'bin:%s\n' "$file" >> "$EXPORT_LOG"
done <<< "$PKG_FILES"
update-desktop-database "$HOME/.local/share/applications" 2>/dev/null || true

exit 0
)SCRIPT";

const std::string_view kUninstallScript = R"SCRIPT(#!/bin/bash
# Removes a package with the container's package manager.
set -euo pipefail

PKG_REAL="$1"
PKG_TYPE="$2"

case "$PKG_TYPE" in
    deb) sudo apt-get remove -y "$PKG_REAL" ;;
    rpm) sudo dnf remove -y "$PKG_REAL" ;;
    pacman) sudo pacman -R --noconfirm "$PKG_REAL" ;;
    *) exit 1 ;;
esac
)SCRIPT";

}  // namespace vorel::daemon::providers
