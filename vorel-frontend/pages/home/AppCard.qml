import QtQuick
import QtQuick.Layouts

// One catalogue application on the home page: icon, name, summary and, when installed, a green
// "Installed" badge. The whole card is one click target reporting the application id.
Rectangle {
    id: card

    // AppCardData: icon, id, installed, name, summary.
    property var app: ({})
    property bool compact: false
    signal clicked(string appId)

    readonly property int iconSize: compact ? 32 : 64
    readonly property int padding: compact ? 8 : 12
    readonly property int spacing: compact ? 4 : 6
    readonly property string appId: app && app.id !== undefined ? app.id : ""
    readonly property string appName: app && app.name !== undefined ? app.name : ""

    color: "#33000000"
    border.width: 1
    border.color: "#22000000"
    radius: 10

    Accessible.role: Accessible.Button
    Accessible.name: appName
    Accessible.onPressAction: card.clicked(card.appId)

    MouseArea {
        objectName: "touchArea"
        anchors.fill: parent
        onClicked: card.clicked(card.appId)
    }

    // The rows keep their preferred heights; the block is centred in the padded card.
    ColumnLayout {
        id: rows
        objectName: "rows"
        x: card.padding
        y: card.padding + (card.height - 2 * card.padding - implicitHeight) / 2
        width: card.width - 2 * card.padding
        spacing: card.spacing

        Item {
            objectName: "iconRow"
            Layout.fillWidth: true
            Layout.preferredHeight: card.iconSize + 2 * Theme.layoutPadding
            Image {
                objectName: "icon"
                x: (parent.width - width) / 2
                y: Theme.layoutPadding
                width: card.iconSize
                height: card.iconSize
                source: card.app && card.app.icon ? card.app.icon : ""
                sourceSize: Qt.size(128, 128)
                fillMode: Image.Stretch
                Accessible.role: Accessible.Graphic
            }
        }

        Text {
            objectName: "name"
            Layout.fillWidth: true
            text: card.appName
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: 600
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: summary
            objectName: "summary"
            Layout.fillWidth: true
            // At least 24 (about two lines); a longer summary takes its wrapped height.
            Layout.preferredHeight: Math.max(24, implicitHeight)
            text: card.app && card.app.summary !== undefined ? card.app.summary : ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            objectName: "installedRow"
            active: card.app ? card.app.installed === true : false
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            sourceComponent: Item {
                Badge {
                    objectName: "installedBadge"
                    x: (parent.width - width) / 2
                    y: 4
                    width: implicitWidth
                    height: 18
                    text: "Installed"
                    icon: "qrc:/qt/qml/Vorel/images/check.svg"
                    showIcon: true
                }
            }
        }
    }
}
