import QtQuick
import QtQuick.Layouts

// One transaction on the downloads page: icon, name with its verb, a progress bar while queued or
// running or the error line once failed, the status on the right and Cancel while it can still be
// stopped. Everything is a binding on the record; the only action is the cancel request.
Item {
    id: row

    // A TransactionItem: a model row of the window's transaction lists, or any object with the
    // same fields. Missing fields read as the record's defaults.
    property var transaction: null

    // The transaction id, empty while the daemon has not answered yet; the row key tells such a
    // queued row apart from the others, so that its cancel can be kept until the id arrives.
    signal cancelRequested(string transactionId, string rowKey)

    readonly property string txIcon: field("icon", "")
    readonly property string txId: field("id", "")
    readonly property string txKey: field("key", "")
    readonly property string txName: field("name", "")
    readonly property string txKind: field("kind", "")
    readonly property string txStatus: field("status", "")
    readonly property string txError: field("error", "")
    readonly property real txProgress: {
        const p = row.transaction ? Number(row.transaction.progress) : 0
        return isNaN(p) ? 0 : p
    }

    readonly property bool ongoing: txStatus === "running" || txStatus === "pending"
    readonly property bool failed: txStatus === "failed"

    readonly property string verb: verbFor(txKind)
    readonly property string statusText: statusTextFor(txStatus, txProgress)
    readonly property color statusColor: statusColorFor(txStatus)

    function field(name, fallback) {
        if (!row.transaction)
            return fallback
        const value = row.transaction[name]
        return value === undefined || value === null ? fallback : String(value)
    }

    function verbFor(kind) {
        if (kind === "install" || kind === "flatpakref")
            return "Installing"
        if (kind === "remove")
            return "Removing"
        return "Updating"
    }

    // The fraction is a single-precision value; the percentage is worked out in single precision
    // too, so the row reads the same number as the status line (0.57 is 57 %, not 56 %).
    function percent(progress) {
        const p = Math.fround(Math.fround(progress) * 100)
        if (isNaN(p))
            return 0
        return Math.trunc(p)
    }

    function statusTextFor(status, progress) {
        if (status === "running")
            return percent(progress) + "%"
        if (status === "pending")
            return "Queued"
        if (status === "completed")
            return "Done"
        if (status === "failed")
            return "Failed"
        return ""
    }

    function statusColorFor(status) {
        if (status === "completed")
            return Theme.success
        if (status === "failed")
            return "#ef4444"
        if (status === "running")
            return "#3b82f6"
        return Theme.fade(Theme.foreground, 0.6)
    }

    implicitHeight: 68
    height: 68

    Rectangle {
        objectName: "separator"
        x: 20
        y: row.height - 1
        width: row.width - 40
        height: 1
        color: "#18808080"
    }

    RowLayout {
        objectName: "content"
        x: 20
        y: 10
        width: row.width - 40
        height: row.height - 20
        spacing: 14

        Rectangle {
            objectName: "iconBox"
            Layout.preferredWidth: 48
            Layout.minimumWidth: 48
            Layout.maximumWidth: 48
            Layout.preferredHeight: 48
            Layout.minimumHeight: 48
            Layout.maximumHeight: 48
            radius: 8
            color: Theme.frame
            border.width: 1
            border.color: "#20808080"

            Image {
                objectName: "icon"
                x: 6
                y: 6
                width: 36
                height: 36
                source: row.txIcon
                sourceSize: Qt.size(72, 72)
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
                Accessible.role: Accessible.Graphic
            }
        }

        ColumnLayout {
            id: middle
            objectName: "middleColumn"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 6

            RowLayout {
                objectName: "nameRow"
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "nameText"
                    Layout.fillWidth: true
                    text: row.txName
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: 600
                    color: Theme.foreground
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "verbText"
                    text: row.verb
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Theme.fade(Theme.foreground, 0.5)
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Loader {
                objectName: "progressSlot"
                Layout.fillWidth: true
                Layout.preferredHeight: 4
                Layout.minimumHeight: 4
                Layout.maximumHeight: 4
                active: row.ongoing
                visible: active
                sourceComponent: Rectangle {
                    id: track
                    objectName: "progressTrack"
                    radius: 2
                    color: "#20808080"
                    // Rounded clipping would need a layer; the fill is rounded and cut to the
                    // track's rectangle, which at 4 px high looks the same.
                    clip: true

                    Rectangle {
                        objectName: "progressFill"
                        x: 0
                        y: 0
                        height: 4
                        radius: 2
                        color: "#3b82f6"
                        width: row.txStatus === "pending" ? 0 : track.width * row.txProgress

                        Behavior on width {
                            NumberAnimation {
                                duration: 300
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                            }
                        }
                    }
                }
            }

            Loader {
                objectName: "errorSlot"
                Layout.fillWidth: true
                active: row.failed
                visible: active
                sourceComponent: Text {
                    objectName: "errorText"
                    // A message over several lines shows its first, cut at the row's width.
                    text: Theme.firstLine(row.txError)
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: "#ef4444"
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        ColumnLayout {
            id: right
            objectName: "rightColumn"
            Layout.alignment: Qt.AlignVCenter
            // The status text fills the column; the column itself only takes what it needs.
            Layout.fillWidth: false
            Layout.minimumWidth: 64
            Layout.preferredWidth: Math.max(64, implicitWidth)
            spacing: 4

            Text {
                objectName: "statusText"
                Layout.fillWidth: true
                text: row.statusText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 12
                font.weight: row.txStatus === "running" ? 600 : 400
                color: row.statusColor
                wrapMode: Text.NoWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                objectName: "cancelSlot"
                Layout.alignment: Qt.AlignLeft
                active: row.ongoing
                visible: active
                sourceComponent: Rectangle {
                    objectName: "cancelButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: cancelLabel.text
                    Accessible.onPressAction: row.cancelRequested(row.txId, row.txKey)
                    implicitWidth: cancelLabel.implicitWidth + 16
                    implicitHeight: 24
                    width: implicitWidth
                    height: 24
                    radius: 4
                    color: cancelArea.containsMouse ? "#ef4444" : "#dc2626"

                    Text {
                        id: cancelLabel
                        objectName: "cancelLabel"
                        anchors.centerIn: parent
                        text: "Cancel"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: 600
                        color: "#ffffff"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    MouseArea {
                        id: cancelArea
                        objectName: "cancelArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: row.cancelRequested(row.txId, row.txKey)
                    }
                }
            }
        }
    }
}
