import QtQuick
import QtQuick.Controls
import Vorel

// The top of the detail page: a Back button, the icon, the name, the short name with the
// verified mark, the badges and the one action button. An application may come from up to three
// sources; the button acts on the one the selection rule picks from the ids present and the
// preferred provider, and reads "Working..." while the page's package is busy, otherwise
// "Remove" or "Install" for that package.
Item {
    id: header

    property var detail: ({})
    property bool busy: false
    property string preferredProvider: ""

    signal backRequested()
    signal installRequested(string packageId)
    signal removeRequested(string packageId)

    function field(name) {
        return detail && detail[name] !== undefined && detail[name] !== null
               ? String(detail[name]) : ""
    }

    // The package the button acts on, by the same rule that decides the page's busy flag.
    readonly property var target: DetailRules.actionTarget(detail, preferredProvider)
    readonly property string selectedId: target.id
    readonly property bool selectedInstalled: target.installed

    // The age-rating badge's colour: the whole text compared exactly, first match wins.
    function ageRatingColor(rating) {
        if (rating === "18+")
            return "#ef4444"
        if (rating === "12+")
            return "#f97316"
        if (rating === "7+")
            return "#eab308"
        return Theme.fade(Theme.foreground, 0.6)
    }

    readonly property string actionText: busy ? "Working..."
                                              : (selectedInstalled ? "Remove" : "Install")

    readonly property bool hasVersion: field("version") !== ""

    // The version comes from the package's own metadata and can be of any length or hold line
    // breaks: its badge shows the first line, cut to half the text column, so that the other
    // badges stay in sight. (The badge itself never cuts its label.)
    TextMetrics {
        id: versionMetrics
        font.pixelSize: 9
        font.weight: 700
        text: Theme.firstLine(header.field("version"))
        elide: Text.ElideRight
        elideWidth: Math.max(40, info.width / 2) - 13
    }
    readonly property bool hasLicense: field("license") !== ""
    readonly property string ageRating: field("ageRating")
    readonly property bool verified: detail ? detail.verified === true : false

    readonly property real mainRowHeight: Math.max(96, info.implicitHeight,
                                                    actionButton.implicitHeight) + 20
    implicitHeight: 60 + mainRowHeight + 1

    // Back row.
    Rectangle {
        id: backButton
        objectName: "backButton"
        x: 20
        y: 20
        width: backRow.implicitWidth + 12
        height: 28
        radius: 6
        border.width: 1
        border.color: backArea.containsMouse ? Theme.separator : Theme.line
        color: backArea.containsMouse ? Theme.hover : "transparent"

        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        Accessible.onPressAction: header.backRequested()

        MouseArea {
            id: backArea
            objectName: "backArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: header.backRequested()
        }

        Row {
            id: backRow
            anchors.centerIn: parent
            leftPadding: 6
            rightPadding: 8
            spacing: 4
            Repeater {
                model: ["←", "Back"]
                Text {
                    required property string modelData
                    height: 20
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.fade(Theme.foreground, 0.8)
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
    }

    // Main row: icon frame, info column, action column.
    Rectangle {
        id: iconFrame
        objectName: "iconFrame"
        x: 20
        y: 60
        width: 96
        height: 96
        radius: 16
        color: Theme.frame
        border.width: 1
        border.color: Theme.line

        Image {
            objectName: "icon"
            x: 8
            y: 8
            width: 80
            height: 80
            source: header.field("icon")
            sourceSize: Qt.size(160, 160)
            fillMode: Image.PreserveAspectFit
            smooth: true
            asynchronous: true
            Accessible.ignored: true
        }
    }

    Item {
        objectName: "actionColumn"
        x: header.width - 20 - width
        y: 60
        width: actionButton.implicitWidth
        height: header.mainRowHeight - 20

        Button {
            id: actionButton
            objectName: "actionButton"
            anchors.verticalCenter: parent.verticalCenter
            text: header.actionText
            enabled: header.selectedId !== "" && !header.busy
            onClicked: {
                // Both values as they are at the moment of the click.
                const id = header.selectedId
                if (header.selectedInstalled)
                    header.removeRequested(id)
                else
                    header.installRequested(id)
            }
        }
    }

    Column {
        id: info
        objectName: "infoColumn"
        x: iconFrame.x + iconFrame.width + 20
        width: Math.max(0, header.width - 20 - actionButton.implicitWidth - 20 - x)
        // Centred as a group in the row's content height.
        y: 60 + (header.mainRowHeight - 20 - implicitHeight) / 2
        spacing: 6

        Text {
            objectName: "nameText"
            width: info.width
            // One line, as the name's own line breaks would make it several.
            text: Theme.firstLine(header.field("name"))
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: 700
            color: Theme.foreground
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            objectName: "shortNameRow"
            spacing: 6
            height: Math.max(shortName.implicitHeight, verifiedMark.active ? 14 : 0)

            Text {
                id: shortName
                objectName: "shortNameText"
                height: parent.height
                // Often the package's name again, line breaks and all: one line too.
                text: Theme.firstLine(header.field("shortName"))
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.fade(Theme.foreground, 0.65)
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                id: verifiedMark
                objectName: "verifiedMark"
                active: header.verified
                visible: active
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Image {
                    objectName: "verifiedImage"
                    width: 14
                    height: 14
                    sourceSize: Qt.size(28, 28)
                    source: Theme.tinted("qrc:/qt/qml/Vorel/images/verified.svg", "#0d6efd")
                    smooth: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: ""
                }
            }
        }

        Row {
            objectName: "badgeRow"
            topPadding: 4
            spacing: 6

            Loader {
                objectName: "versionBadge"
                active: header.hasVersion
                visible: active
                sourceComponent: Badge {
                    height: 18
                    text: versionMetrics.elidedText
                    color: Theme.fade(Theme.foreground, 0.7)
                }
            }
            Loader {
                objectName: "licenseBadge"
                active: header.hasLicense
                visible: active
                sourceComponent: Badge {
                    height: 18
                    text: header.field("license")
                    color: "#3b82f6"
                }
            }
            Loader {
                objectName: "ageRatingBadge"
                active: header.ageRating !== ""
                visible: active
                sourceComponent: Badge {
                    height: 18
                    text: header.ageRating
                    color: header.ageRatingColor(header.ageRating)
                }
            }
        }
    }

    Rectangle {
        objectName: "divider"
        x: 0
        y: header.height - 1
        width: header.width
        height: 1
        color: Theme.line
    }
}
