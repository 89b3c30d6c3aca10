#include "vorel-daemon/providers/native/distrobox_scripts.h"

namespace vorel::daemon::providers {

// Every expansion is quoted: paths and names are data, never words of a command line.
const std::string_view kInstallScript = R"SCRIPT(#!/bin/bash
# Installs a package file with the container's package manager and exports its desktop entries,
# icons and commands to the home folder, which the host shares. Every name exported is written
# to the export log, which the daemon reads back.
set -euo pipefail
# What is exported lands in the home folder and is run from there: writable by the user alone,
# whatever mask the session has (a group per user often comes with 002).
umask 022

# The daemon names the files relative to the folder it starts the script in, the home folder:
# `distrobox enter` joins its words into a command line, where a home folder with blanks or
# quotes would come apart. Made absolute here, they stay quoted.
DEST="$1"
PKG_TYPE="$2"
EXPORT_LOG="$3"
EXPORT_LOCK="$4"
[[ "$DEST" == /* ]] || DEST="$PWD/$DEST"
[[ "$EXPORT_LOG" == /* ]] || EXPORT_LOG="$PWD/$EXPORT_LOG"
[[ "$EXPORT_LOCK" == /* ]] || EXPORT_LOCK="$PWD/$EXPORT_LOCK"

CONTAINER_NAME="$(grep '^name=' /run/.containerenv 2>/dev/null | cut -d '"' -f 2 || true)"
ENTER_PREFIX="distrobox-enter"
if [ -n "$CONTAINER_NAME" ]; then
    ENTER_PREFIX="$ENTER_PREFIX -n $CONTAINER_NAME"
fi
ENTER_PREFIX="$ENTER_PREFIX --"

touch "$EXPORT_LOG"

# Whether the package manager has the package $1 installed.
is_installed() {
    case "$PKG_TYPE" in
        deb) [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ] ;;
        rpm) rpm -q --quiet "$1" 2>/dev/null ;;
        pacman) pacman -Q "$1" > /dev/null 2>&1 ;;
        *) return 1 ;;
    esac
}

# Logged before the package manager starts: a daemon that ends meanwhile leaves its record
# unfinished, and the next one asks the package manager for this name to settle it.
installing() {
    printf 'installing:%s\n' "$PKG_NAME" >> "$EXPORT_LOG"
}

case "$PKG_TYPE" in
    deb)
        sudo apt-get update -qq
        PKG_NAME="$(dpkg-deb --field "$DEST" Package)"
        installing
        if ! sudo apt-get install -y "$DEST"; then
            sudo dpkg -i "$DEST"
            sudo apt-get install -f -y
        fi
        PKG_FILES="$(dpkg -L "$PKG_NAME" 2>/dev/null || true)"
        ;;
    rpm)
        PKG_NAME="$(rpm -qp --queryformat '%{NAME}' "$DEST" 2>/dev/null)"
        installing
        sudo dnf install -y "$DEST"
        PKG_FILES="$(rpm -ql "$PKG_NAME" 2>/dev/null || true)"
        ;;
    pacman)
        sudo pacman -Sy --noconfirm
        PKG_INFO="$(pacman -Qip "$DEST" 2>/dev/null)"
        PKG_NAME="$(printf '%s\n' "$PKG_INFO" | awk '/^Name[[:space:]]/ { print $3 }')"
        installing
        sudo pacman -U --noconfirm "$DEST"
        PKG_FILES="$(pacman -Ql "$PKG_NAME" 2>/dev/null | awk '{ print $2 }' || true)"
        ;;
    *)
        exit 1
        ;;
esac

printf 'pkgname:%s\n' "$PKG_NAME" >> "$EXPORT_LOG"

if [ -z "$PKG_FILES" ]; then
    printf 'done\n' >> "$EXPORT_LOG"
    exit 0
fi

# ~/.local/bin, ~/.local/share/applications and the icons are shared by every container: the
# check whether a name is free or this package's own, and the write that follows it, are one step
# for all of them. The lock is the records folder's, named by the daemon as it names the files
# above: a container with a home folder of its own has another $HOME, but every container sees
# that folder at the same place (the daemon made it before this ran). It is let go when this
# script ends, however it ends. The package is in by now: when the lock cannot be had, nothing is
# exported and the log says why, so that the daemon still records the package.
not_exported() {  # not_exported <cause word> <message>
    echo "Not exported: $2" >&2
    printf 'unexported:%s\n' "$1" >> "$EXPORT_LOG"
    exit 0
}
command -v flock > /dev/null 2>&1 ||
    not_exported no-flock "the container has no flock command to take the export folders' lock"
EXPORT_WAIT="${VOREL_EXPORT_WAIT:-600}"
case "$EXPORT_WAIT" in '' | *[!0-9]*) EXPORT_WAIT=600 ;; esac
if ! { exec 9< "$EXPORT_LOCK"; } 2> /dev/null; then
    not_exported no-lock "the export folders' lock $EXPORT_LOCK could not be opened"
fi
flock -w "$EXPORT_WAIT" 9 || not_exported busy "the export folders stayed busy with another install"

# A name goes into file names, the export log, the marks and the wrappers' command lines: only
# plain ones.
plain_name() {
    case "$1" in
        '' | . | .. | -* | *[!A-Za-z0-9._+@-]*) return 1 ;;
        *) return 0 ;;
    esac
}

# The folders exported to also hold the user's own files and other packages' exports, of this
# container or another. Every desktop entry and command exported carries this line, and only a
# file that carries it is replaced here (or deleted by the package's removal). Without names to
# put in it nothing is exported.
MARK="# vorel-export: $CONTAINER_NAME $PKG_NAME"
EXPORTING=yes
plain_name "$CONTAINER_NAME" && plain_name "$PKG_NAME" || EXPORTING=no

# Whether the export may be written at $1: nothing is there, or a file (not a link) that this
# package of this container exported before, or that a package of this container exported which
# the package manager no longer has: this one took its place (Replaces and Conflicts, Obsoletes)
# and now ships the same command or entry.
may_write() {
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        return 0
    fi
    [ -f "$1" ] && [ ! -L "$1" ] || return 1
    if grep -qxF -e "$MARK" -- "$1" 2>/dev/null; then
        return 0
    fi
    local owner
    owner="$(grep -m 1 -e '^# vorel-export: ' -- "$1" 2>/dev/null)" || return 1
    owner="${owner#"# vorel-export: "}"
    [ "${owner%% *}" = "$CONTAINER_NAME" ] || return 1
    owner="${owner#* }"
    plain_name "$owner" && [ "$owner" != "$PKG_NAME" ] && ! is_installed "$owner"
}

left_alone() {
    printf 'Not exported: %s is not an export of %s from %s; it is left as it is\n' \
        "$1" "$PKG_NAME" "$CONTAINER_NAME" >&2
}

# Each export is written under a temporary name beside its place, given its mode and renamed
# into place: a link found there is replaced, never written through.
NEW=""
trap 'if [ -n "$NEW" ]; then rm -f -- "$NEW"; fi' EXIT
place() {  # place <mode> <target>, from $NEW
    chmod "$1" "$NEW"
    mv -f -- "$NEW" "$2"
    NEW=""
}

# An icon has no room for a mark: one already there, whoever's, is left as it is.
while IFS= read -r path; do
    case "$path" in
        /usr/share/icons/* | /usr/share/pixmaps/*) ;;
        *) continue ;;
    esac
    [ -f "$path" ] || continue
    target="$HOME/.local/share/${path#/usr/share/}"
    if [ -e "$target" ] || [ -L "$target" ]; then
        continue
    fi
    mkdir -p "${target%/*}"
    cp -- "$path" "$target" 2>/dev/null || true
done <<< "$PKG_FILES"
gtk-update-icon-cache -q "$HOME/.local/share/icons/hicolor" 2>/dev/null || true

while IFS= read -r path; do
    [ "$EXPORTING" = yes ] || break
    case "$path" in
        */applications/*.desktop) ;;
        *) continue ;;
    esac
    [ -f "$path" ] || continue
    file="${path##*/}"
    name="${file%.desktop}"
    plain_name "$name" || continue
    apps="$HOME/.local/share/applications"
    mkdir -p "$apps"
    if ! may_write "$apps/$name.desktop"; then
        left_alone "$apps/$name.desktop"
        continue
    fi
    NEW="$(mktemp "$apps/.$name.XXXXXX")"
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
        # Every key that could start the program on the host instead: each Exec variant
        # (localised, "Exec[$e]") goes through the container, TryExec would be looked for on
        # the host, and D-Bus activation would start the host's own service of that name.
        case "$key" in
            Exec | Exec\[*) printf '%s\n' "$key=$ENTER_PREFIX $value" ;;
            TryExec | TryExec\[* | DBusActivatable | DBusActivatable\[*) ;;
            Icon)
                case "$value" in
                    /usr/share/icons/?* | /usr/share/pixmaps/?*)
                        printf '%s\n' "Icon=$HOME/.local/share/${value#/usr/share/}" ;;
                    *) printf '%s\n' "$line" ;;
                esac
                ;;
            *) printf '%s\n' "$line" ;;
        esac
    done < "$path" > "$NEW"
    printf '%s\n' "$MARK" >> "$NEW"
    place 644 "$apps/$name.desktop"
    printf 'app:%s\n' "$name" >> "$EXPORT_LOG"
done <<< "$PKG_FILES"

while IFS= read -r path; do
    [ "$EXPORTING" = yes ] || break
    case "${path%/*}" in
        /usr/bin | /usr/local/bin | /bin) ;;
        *) continue ;;
    esac
    file="${path##*/}"
    plain_name "$file" || continue
    if [ ! -f "$path" ] || [ ! -x "$path" ]; then
        continue
    fi
    bin="$HOME/.local/bin"
    mkdir -p "$bin"
    if ! may_write "$bin/$file"; then
        left_alone "$bin/$file"
        continue
    fi
    rm -f -- "$bin/$file"
    NEW="$(mktemp "$bin/.$file.XXXXXX")"
    if distrobox-export --bin "$path" --export-path "$bin" 2>/dev/null &&
        [ -f "$bin/$file" ] && [ ! -L "$bin/$file" ]; then
        cat -- "$bin/$file" > "$NEW"
        [ -z "$(tail -c 1 -- "$NEW")" ] || printf '\n' >> "$NEW"
    else
        printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$ENTER_PREFIX" "$path" > "$NEW"
    fi
    printf '%s\n' "$MARK" >> "$NEW"
    place 755 "$bin/$file"
    printf 'bin:%s\n' "$file" >> "$EXPORT_LOG"
done <<< "$PKG_FILES"
update-desktop-database "$HOME/.local/share/applications" 2>/dev/null || true

printf 'done\n' >> "$EXPORT_LOG"
exit 0
)SCRIPT";

const std::string_view kQueryScript = R"SCRIPT(#!/bin/bash
# Tells which of the named packages the container's package manager has installed: a line
# "installed:<name>" or "missing:<name>" for each into the answer file, then "end".
set -euo pipefail

PKG_TYPE="$1"
ANSWERS="$2"
shift 2
[[ "$ANSWERS" == /* ]] || ANSWERS="$PWD/$ANSWERS"

is_installed() {
    case "$PKG_TYPE" in
        deb) [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ] ;;
        rpm) rpm -q --quiet "$1" 2>/dev/null ;;
        pacman) pacman -Q "$1" > /dev/null 2>&1 ;;
        *) exit 1 ;;
    esac
}

: > "$ANSWERS"
for name in "$@"; do
    if is_installed "$name"; then
        printf 'installed:%s\n' "$name" >> "$ANSWERS"
    else
        printf 'missing:%s\n' "$name" >> "$ANSWERS"
    fi
done
printf 'end\n' >> "$ANSWERS"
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
