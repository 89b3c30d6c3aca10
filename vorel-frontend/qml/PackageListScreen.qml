import QtQuick

// The list page: search results, category results or installed applications, one row each.
Item {
    id: screen

    property string mode: ""
    property bool loading: false
    property var packageRows: null

    signal packageClicked(string packageId)
    signal installClicked(string packageId)
    signal removeClicked(string packageId)
    signal updateClicked(string packageId)
}
