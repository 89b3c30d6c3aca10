import QtQuick

// One arrow of the carousel: visible and clickable only while shown; it fades in and out.
Item {
    id: arrow

    property string text: ""
    property bool shown: false
    signal clicked()

    width: 32
    height: 48
    opacity: shown ? 1 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: 150
            easing.type: Easing.Linear
        }
    }

    Accessible.role: Accessible.Button
    // Announced by its own glyph, the label it shows.
    Accessible.name: text
    Accessible.onPressAction: if (arrow.shown) arrow.clicked()

    Rectangle {
        anchors.fill: parent
        color: "#bb000000"
        radius: 8
    }

    MouseArea {
        objectName: "touchArea"
        anchors.fill: parent
        enabled: arrow.shown
        onClicked: arrow.clicked()
    }

    Text {
        anchors.centerIn: parent
        text: arrow.text
        textFormat: Text.PlainText
        font.pixelSize: 24
        color: "#ffffff"
        Accessible.ignored: true
    }
}
