import QtQuick
import QtQuick.Layouts

// The downloads and updates page: a header with "Check for Updates", then the Active, Pending,
// Completed and Updates Available sections, each only while it has rows, or the empty state.
// It shows what its inputs hold and reports every request; it changes nothing itself.
Item {
    id: screen

    property var activeTransactions: null
    property var pendingTransactions: null
    property var completedTransactions: null
    property var availableUpdates: null
    property bool updatingAll: false
    property bool checkingUpdates: false

    signal refreshUpdatesRequested()
    signal clearCompletedRequested()
    signal updateAllRequested()
    // rowKey tells a queued row whose transaction id is still empty apart from the others.
    signal cancelRequested(string transactionId, string rowKey)
    signal updateRequested(string packageId)

    function rowsOf(list) {
        return list && list.count ? list.count : 0
    }

    readonly property bool hasItems: rowsOf(activeTransactions) > 0
                                     || rowsOf(pendingTransactions) > 0
                                     || rowsOf(completedTransactions) > 0
                                     || rowsOf(availableUpdates) > 0

    Flickable {
        id: scroll
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            objectName: "content"
            width: scroll.width
            height: scroll.contentHeight
            spacing: 0

            Item {
                id: header
                objectName: "header"
                readonly property real rowHeight: Math.max(32, title.implicitHeight) + 36
                Layout.fillWidth: true
                Layout.preferredHeight: rowHeight
                Layout.minimumHeight: rowHeight
                Layout.maximumHeight: rowHeight

                Text {
                    id: title
                    objectName: "title"
                    x: 20
                    y: 20
                    width: header.width - 20 - 20 - 12 - checkButton.width
                    height: header.height - 36
                    text: "Downloads"
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: 700
                    color: Theme.foreground
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Rectangle {
                    id: checkButton
                    objectName: "checkButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: checkLabel.text
                    Accessible.onPressAction: if (checkArea.enabled) screen.refreshUpdatesRequested()
                    x: header.width - 20 - width
                    y: 20
                    width: checkLabel.implicitWidth + 24
                    height: 32
                    radius: 6
                    border.width: 1
                    border.color: Theme.buttonBorder
                    color: checkArea.containsMouse && !screen.checkingUpdates ? Theme.hover
                                                                              : "transparent"

                    MouseArea {
                        id: checkArea
                        objectName: "checkArea"
                        anchors.fill: parent
                        enabled: !screen.checkingUpdates
                        hoverEnabled: true
                        onClicked: screen.refreshUpdatesRequested()
                    }

                    Text {
                        id: checkLabel
                        objectName: "checkLabel"
                        anchors.centerIn: parent
                        text: screen.checkingUpdates ? "Checking..." : "Check for Updates"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.fade(Theme.foreground, screen.checkingUpdates ? 0.5 : 0.9)
                        wrapMode: Text.NoWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Rectangle {
                objectName: "divider"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                Layout.minimumHeight: 1
                Layout.maximumHeight: 1
                color: Theme.line
            }

            Loader {
                objectName: "activeSlot"
                active: screen.rowsOf(screen.activeTransactions) > 0
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: TransactionSection {
                    objectName: "activeSection"
                    title: "Active"
                    transactions: screen.activeTransactions
                    cancellable: true
                    onCancelRequested: (id, key) => screen.cancelRequested(id, key)
                }
            }

            Loader {
                objectName: "pendingSlot"
                active: screen.rowsOf(screen.pendingTransactions) > 0
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: TransactionSection {
                    objectName: "pendingSection"
                    title: "Pending"
                    transactions: screen.pendingTransactions
                    cancellable: true
                    onCancelRequested: (id, key) => screen.cancelRequested(id, key)
                }
            }

            Loader {
                objectName: "completedSlot"
                active: screen.rowsOf(screen.completedTransactions) > 0
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: TransactionSection {
                    objectName: "completedSection"
                    title: "Completed"
                    transactions: screen.completedTransactions
                    clearable: true
                    onClearCompletedRequested: screen.clearCompletedRequested()
                }
            }

            Loader {
                objectName: "updatesSlot"
                active: screen.rowsOf(screen.availableUpdates) > 0
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: UpdatesSection {
                    objectName: "updatesSection"
                    updates: screen.availableUpdates
                    updatingAll: screen.updatingAll
                    onUpdateAllRequested: screen.updateAllRequested()
                    onUpdateRequested: packageId => screen.updateRequested(packageId)
                }
            }

            Loader {
                objectName: "emptySlot"
                active: !screen.hasItems
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: Item {
                    objectName: "emptyState"
                    implicitHeight: 80 + emptyTitle.implicitHeight + 8 + emptyHint.implicitHeight
                                    + 80

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 8

                        Text {
                            id: emptyTitle
                            objectName: "emptyTitle"
                            width: parent.width
                            text: "No active downloads"
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: 600
                            color: Theme.fade(Theme.foreground, 0.6)
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.NoWrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Text {
                            id: emptyHint
                            objectName: "emptyHint"
                            width: parent.width
                            text: "Installs and updates will appear here"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.fade(Theme.foreground, 0.45)
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.NoWrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }
}
