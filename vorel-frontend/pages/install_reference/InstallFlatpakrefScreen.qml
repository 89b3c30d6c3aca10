import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The page that confirms the installation of a Flatpak reference: what the reference names, a
// warning that it brings its own repository, Install and Cancel. Pure presentation: the same
// elements whatever the reference holds, empty lines included, and a note when the repository
// comes without a key.
Item {
    id: screen

    property string name: ""
    property string title: ""
    property string url: ""
    // The reference brings its repository without a key to check it with.
    property bool unsignedRepository: false
    // Why the reference could not be read; empty when it was.
    property string error: ""

    signal confirmed()
    signal cancelled()

    ColumnLayout {
        id: column
        objectName: "column"
        x: 48
        y: Math.round((screen.height - implicitHeight) / 2)
        width: Math.max(0, screen.width - 96)
        spacing: 20

        Label {
            objectName: "heading"
            Layout.fillWidth: true
            text: "Install Application"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: 700
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
        }

        Label {
            objectName: "titleLine"
            Layout.fillWidth: true
            text: screen.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: 600
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
        }

        Label {
            objectName: "nameLine"
            Layout.fillWidth: true
            text: screen.name
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.fade(Theme.foreground, 0.55)
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Item {
            objectName: "warningRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 18
            implicitHeight: 18

            Badge {
                objectName: "repositoryBadge"
                x: Math.round((parent.width - width) / 2)
                height: 18
                text: "Contains repository"
                color: "#eab308"
                showIcon: true
                icon: "qrc:/qt/qml/Vorel/images/warning.svg"
            }
        }

        Label {
            objectName: "urlLine"
            Layout.fillWidth: true
            text: screen.url
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.fade(Theme.foreground, 0.55)
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Label {
            objectName: "unsignedLine"
            Layout.fillWidth: true
            visible: screen.unsignedRepository
            text: "Unsigned: the reference carries no key, so its repository is not verified"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: 600
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Label {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: screen.error !== ""
            text: screen.error
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: 600
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Button {
            objectName: "installButton"
            Layout.fillWidth: true
            text: "Install"
            onClicked: screen.confirmed()
        }

        Button {
            objectName: "cancelButton"
            Layout.fillWidth: true
            text: "Cancel"
            onClicked: screen.cancelled()
        }
    }
}
