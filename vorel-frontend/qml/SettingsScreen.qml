import QtQuick

// The settings page: preferred provider and the native preference switch.
Item {
    id: screen

    property string preferredProvider: "Flatpak"
    property bool ignoreNativePreference: false

    signal backRequested()
    signal saveRequested(string providerName, bool ignoreNativePreference)
}
