import QtQuick

// The downloads and updates page: active, pending and completed transactions, available updates.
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
    signal cancelRequested(string transactionId)
    signal updateRequested(string packageId)
}
