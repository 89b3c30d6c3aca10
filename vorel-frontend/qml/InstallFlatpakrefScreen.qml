import QtQuick

// The page that confirms the installation of a Flatpak reference.
Item {
    id: screen

    property string name: ""
    property string title: ""
    property string url: ""

    signal confirmed()
    signal cancelled()
}
