import QtQuick

// The home page: hero text, Popular grid, Recently Added carousel and Categories.
Item {
    id: screen

    property var categories: null
    property bool loading: false
    property var popularApps: null
    property var recentApps: null

    signal categoryClicked(string categoryId)
    signal appClicked(string appId)
}
