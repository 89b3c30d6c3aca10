import QtQuick

// The detail page of one application.
Item {
    id: screen

    property var detail: ({})
    property bool busy: false
    property bool loading: false
    property var screenshots: []
    property string preferredProvider: "Flatpak"

    signal backRequested()
    signal installRequested(string packageId)
    signal removeRequested(string packageId)
    signal openUrl(string url)
}
