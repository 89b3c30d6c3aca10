import QtQuick
import QtQuick.Layouts

// One block of the downloads page: "Active (n)", "Pending (n)" or "Completed (n)" with Clear All,
// then one row per transaction. Rows follow the list model in place: a changed entry updates its
// row, so a progress change animates the bar instead of building the row again.
Item {
    id: section

    property string title: ""        // "Active", "Pending" or "Completed"
    property var transactions: null  // list model of TransactionItem rows
    property bool clearable: false   // the Completed section's Clear All
    property bool cancellable: false // rows pass their cancel requests on

    signal cancelRequested(string transactionId, string rowKey)
    signal clearCompletedRequested()

    readonly property int count: transactions && transactions.count ? transactions.count : 0
    readonly property real headingHeight: clearable
                                          ? Math.max(heading.implicitHeight, 24) + 24
                                          : heading.implicitHeight + 24

    implicitHeight: headingHeight + 68 * count

    Column {
        objectName: "sectionColumn"
        width: section.width
        spacing: 0

        Item {
            objectName: "headingLine"
            width: section.width
            height: section.headingHeight

            Text {
                id: heading
                objectName: "heading"
                x: 20
                y: 16
                width: section.width - 40 - (section.clearable ? 12 + clearSlot.width : 0)
                height: section.headingHeight - 24
                text: section.title + " (" + section.count + ")"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: 700
                color: Theme.fade(Theme.foreground, 0.6)
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                id: clearSlot
                objectName: "clearAllSlot"
                active: section.clearable
                visible: active
                x: section.width - 20 - width
                y: 16
                sourceComponent: Rectangle {
                    objectName: "clearAllButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: clearLabel.text
                    Accessible.onPressAction: section.clearCompletedRequested()
                    implicitWidth: clearLabel.implicitWidth + 20
                    implicitHeight: 24
                    width: implicitWidth
                    height: 24
                    radius: 5
                    border.width: 1
                    border.color: "#28808080"
                    color: clearArea.containsMouse ? "#20808080" : "#00000000"

                    Text {
                        id: clearLabel
                        objectName: "clearAllLabel"
                        anchors.centerIn: parent
                        text: "Clear All"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.fade(Theme.foreground, 0.7)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    MouseArea {
                        id: clearArea
                        objectName: "clearAllArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: section.clearCompletedRequested()
                    }
                }
            }
        }

        Repeater {
            objectName: "rows"
            model: section.transactions
            delegate: TransactionRow {
                required property var model
                width: section.width
                transaction: model
                onCancelRequested: (transactionId, rowKey) => {
                    if (section.cancellable)
                        section.cancelRequested(transactionId, rowKey)
                }
            }
        }
    }
}
