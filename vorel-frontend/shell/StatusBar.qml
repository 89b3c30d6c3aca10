import QtQuick
import QtQuick.Controls

// The one-line strip at the bottom of the window with the program's current status message.
Item {
    id: statusBar

    property string text: ""

    implicitHeight: 28

    Rectangle {
        objectName: "topLine"
        width: statusBar.width
        height: 1
        color: Theme.line
    }

    Label {
        id: label
        objectName: "statusLabel"
        x: 12
        y: 6
        width: Math.max(0, statusBar.width - 24)
        height: 17
        text: statusBar.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Theme.fade(Theme.foreground, 0.7)
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: statusBar.text
    }
}
