import QtQuick

// The page that installs a local package file given on the command line.
Item {
    id: screen

    property string fileName: ""
    property string alternativeName: ""
    property bool isAppimage: false
    property bool hasAlternative: false
    property bool alternativeSearched: false

    signal appimageRequested()
    signal distroboxRequested()
    signal flatpakRequested()
    signal cancelled()
}
