import QtQuick

// A round button of the lightbox (previous, next, close): a dark disc that darkens under the
// pointer, with a white glyph. While not shown it is transparent and lets clicks through.
Item {
    id: button

    property string text: ""
    property int glyphSize: 28
    property bool shown: true
    // Only the arrows fade; the close button is always there.
    property bool fades: true
    signal clicked()

    opacity: shown ? 1 : 0

    Behavior on opacity {
        enabled: button.fades
        NumberAnimation {
            duration: 150
            easing.type: Easing.Linear
        }
    }

    Accessible.role: Accessible.Button
    // Announced by its own glyph, the label it shows.
    Accessible.name: text
    Accessible.onPressAction: if (button.shown) button.clicked()

    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: width / 2
        color: area.containsMouse ? "#cc000000" : "#88000000"
    }

    MouseArea {
        id: area
        objectName: "touchArea"
        anchors.fill: parent
        enabled: button.shown
        hoverEnabled: true
        onClicked: button.clicked()
    }

    Text {
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: button.glyphSize
        color: "#ffffff"
        Accessible.ignored: true
    }
}
