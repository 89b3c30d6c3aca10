import QtQuick

// A flat 34 x 34 button showing a 16 x 16 icon tinted with the foreground colour. Pointer only:
// no keyboard focus. Screen readers see a button named by accessibleName.
Rectangle {
    id: button

    property string icon: ""
    property string accessibleName: ""
    signal clicked()

    implicitWidth: 34
    implicitHeight: 34
    radius: 6
    color: area.containsMouse ? Theme.hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()

    Image {
        objectName: "icon"
        x: 9
        y: 9
        width: 16
        height: 16
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(32, 32)
        source: Theme.tinted(button.icon, Theme.foreground)
        Accessible.ignored: true
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
