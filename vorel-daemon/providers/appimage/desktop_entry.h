#pragma once

#include <string>
#include <string_view>

namespace vorel::daemon::providers::appimage {

// The values of an AppImage's desktop entry.
struct DesktopEntryValues {
    std::string name;
    std::string comment;
    std::string path;  // display form of the AppImage path
    std::string icon;
    std::string categories;  // "Utility;" is written when empty
    std::string version;
    std::string update_info;
};

// The path as the only word of an Exec value: bare when it holds no reserved character,
// otherwise quoted and escaped as desktop entries prescribe; "%" doubled in both forms.
std::string exec_word(std::string_view path);

// The ten lines of the entry. Control characters in the verbatim values become spaces, so that
// no value can start a line (and a key) of its own.
std::string desktop_entry_text(const DesktopEntryValues& values);

}  // namespace vorel::daemon::providers::appimage
