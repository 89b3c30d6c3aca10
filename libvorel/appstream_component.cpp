/*
 * Decides whether a component is an application by its type attribute, and matches a component's
 * categories against the registered freedesktop menu categories. registered_category looks text up
 * by binary search in the sorted table kRegistered. in_category builds on it: each category of the
 * component must first be found there exactly, then its table name and the key are compared after
 * lower-casing both with Qt.
 */
#include "libvorel/appstream_component.h"

#include <QString>
#include <algorithm>
#include <iterator>

namespace vorel::appstream {

// The comparisons are exact and case-sensitive, so "Desktop" or an empty type gives false.
bool Component::is_application() const {
    return type == "desktop-application" || type == "desktop" || type == "console-application" ||
           type == "console";
}

namespace {

// The registered freedesktop menu categories (main, additional and reserved),
// in byte order for binary search.
constexpr std::string_view kRegistered[] = {
    "2DGraphics",
    "3DGraphics",
    "Accessibility",
    "ActionGame",
    "Adult",
    "AdventureGame",
    "Amusement",
    "Applet",
    "ArcadeGame",
    "Archiving",
    "Art",
    "ArtificialIntelligence",
    "Astronomy",
    "Audio",
    "AudioVideo",
    "AudioVideoEditing",
    "Biology",
    "BlocksGame",
    "BoardGame",
    "Building",
    "Calculator",
    "Calendar",
    "CardGame",
    "Chart",
    "Chat",
    "Chemistry",
    "Clock",
    "Compression",
    "ComputerScience",
    "ConsoleOnly",
    "Construction",
    "ContactManagement",
    "Core",
    "DDE",
    "DataVisualization",
    "Database",
    "Debugger",
    "DesktopSettings",
    "Development",
    "Dialup",
    "Dictionary",
    "DiscBurning",
    "Documentation",
    "Economy",
    "Education",
    "Electricity",
    "Electronics",
    "Email",
    "Emulator",
    "Engineering",
    "Feed",
    "FileManager",
    "FileTools",
    "FileTransfer",
    "Filesystem",
    "Finance",
    "FlowChart",
    "GNOME",
    "GTK",
    "GUIDesigner",
    "Game",
    "Geography",
    "Geology",
    "Geoscience",
    "Graphics",
    "HamRadio",
    "HardwareSettings",
    "History",
    "Humanities",
    "IDE",
    "IRCClient",
    "ImageProcessing",
    "InstantMessaging",
    "Java",
    "KDE",
    "KidsGame",
    "Languages",
    "Literature",
    "LogicGame",
    "Maps",
    "Math",
    "MedicalSoftware",
    "Midi",
    "Mixer",
    "Monitor",
    "Motif",
    "Music",
    "Network",
    "News",
    "NumericalAnalysis",
    "OCR",
    "Office",
    "P2P",
    "PDA",
    "PackageManager",
    "ParallelComputing",
    "Photography",
    "Physics",
    "Player",
    "Presentation",
    "Printing",
    "Profiling",
    "ProjectManagement",
    "Publishing",
    "Qt",
    "RasterGraphics",
    "Recorder",
    "RemoteAccess",
    "RevisionControl",
    "Robotics",
    "RolePlaying",
    "Scanning",
    "Science",
    "Screensaver",
    "Security",
    "Sequencer",
    "Settings",
    "Shell",
    "Shooter",
    "Simulation",
    "Spirituality",
    "Sports",
    "SportsGame",
    "Spreadsheet",
    "StrategyGame",
    "System",
    "TV",
    "Telephony",
    "TelephonyTools",
    "TerminalEmulator",
    "TextEditor",
    "TextTools",
    "Translation",
    "TrayIcon",
    "Tuner",
    "Utility",
    "VectorGraphics",
    "Video",
    "VideoConference",
    "Viewer",
    "WebBrowser",
    "WebDevelopment",
    "WordProcessor",
    "XFCE",
};

}  // namespace

std::optional<std::string_view> registered_category(std::string_view text) {
    // lower_bound relies on kRegistered staying in byte order; an entry added out of place can
    // make lookups of it or its neighbours miss. A prefix sorts first, so "Audio" lands before
    // "AudioVideo".
    const auto it = std::lower_bound(std::begin(kRegistered), std::end(kRegistered), text);
    // lower_bound gives the first entry not less than `text`, so equality must be checked: "Aud"
    // lands on "Audio" but is not it, and "audio" lands at the end because lower-case letters sort
    // after all upper-case ones.
    if (it != std::end(kRegistered) && *it == text) {
        // The view points into the static table, so it stays valid after `text` is gone.
        return *it;
    }
    return std::nullopt;
}

bool in_category(const Component& component, std::string_view key) {
    // Lower-cased once, outside the loop; read as UTF-8 so a non-ASCII key is lowered by Unicode
    // rules.
    const QString wanted =
        QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toLower();
    return std::any_of(
        component.categories.begin(), component.categories.end(), [&](const std::string& category) {
            // The lookup is case-sensitive: categories {"Audio"} with key "AUDIO" match ("audio"
            // on both sides), while categories {"audio"} never match because "audio" is not in the
            // table.
            const auto name = registered_category(category);
            // Latin-1 decoding is enough because every table entry is ASCII.
            return name && QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size()))
                                   .toLower() == wanted;
        });
}

}  // namespace vorel::appstream
