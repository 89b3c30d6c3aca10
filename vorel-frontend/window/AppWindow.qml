import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vorel

// The window: top bar, one page at a time, status bar. It binds each screen's inputs to the
// window's properties and turns each request into a page change or a window callback; it changes
// the page itself only for the top bar's buttons, the detail requests and the back buttons.
ApplicationWindow {
    id: root

    required property WindowInterface ui

    // Slot pages exist only while shown, so they start afresh; the list page lives for the whole
    // window and is only hidden, keeping its rows and scroll position.
    readonly property bool listPageVisible: ui.currentPage === "search"
                                            || ui.currentPage === "installed"

    title: "Vorel Software"
    minimumWidth: Math.max(900, topBar.minimumWidth)
    minimumHeight: Math.max(640, topBar.implicitHeight + statusBar.implicitHeight)
    width: minimumWidth
    height: minimumHeight
    visible: false

    // The controls take the application palette live, like every colour of the window, so the
    // window follows the desktop's light and dark styles while it runs.
    palette.window: Theme.palette.window
    palette.windowText: Theme.palette.windowText
    palette.base: Theme.palette.base
    palette.alternateBase: Theme.palette.alternateBase
    palette.text: Theme.palette.text
    palette.button: Theme.palette.button
    palette.buttonText: Theme.palette.buttonText
    palette.highlight: Theme.palette.highlight
    palette.highlightedText: Theme.palette.highlightedText
    palette.placeholderText: Theme.palette.placeholderText
    palette.light: Theme.palette.light
    palette.midlight: Theme.palette.midlight
    palette.mid: Theme.palette.mid
    palette.dark: Theme.palette.dark
    palette.shadow: Theme.palette.shadow
    palette.disabled.windowText: Theme.disabledPalette.windowText
    palette.disabled.text: Theme.disabledPalette.text
    palette.disabled.buttonText: Theme.disabledPalette.buttonText

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TopBar {
            id: topBar
            objectName: "topBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.minimumWidth: minimumWidth
            homeIcon: root.ui.homeIcon
            searchIcon: root.ui.searchIcon
            settingsIcon: root.ui.settingsIcon
            updateCount: root.ui.updateCount

            onHomeClicked: {
                root.ui.currentPage = "home"
                root.ui.homeClicked()
            }
            onSearchAccepted: query => {
                root.ui.currentPage = "search"
                root.ui.searchRequested(query)
            }
            onInstalledClicked: {
                root.ui.currentPage = "installed"
                root.ui.refreshRequested()
            }
            onDownloadsClicked: {
                root.ui.currentPage = "downloads"
                root.ui.refreshUpdatesRequested()
            }
            onSettingsClicked: {
                root.ui.previousPage = root.ui.currentPage
                root.ui.currentPage = "settings"
            }
        }

        Item {
            id: pageArea
            objectName: "pageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true

            Loader {
                objectName: "homeSlot"
                anchors.fill: parent
                active: root.ui.currentPage === "home"
                visible: active
                sourceComponent: HomeScreen {
                    objectName: "homeScreen"
                    categories: root.ui.categories
                    loading: root.ui.homeLoading
                    popularApps: root.ui.popularApps
                    recentApps: root.ui.recentApps
                    onCategoryClicked: categoryId => root.ui.categorySelected(categoryId)
                    onAppClicked: appId => {
                        root.ui.previousPage = "home"
                        root.ui.detailRequested(appId)
                    }
                }
            }

            PackageListScreen {
                objectName: "packageListScreen"
                anchors.fill: parent
                visible: root.listPageVisible
                mode: root.ui.currentPage
                loading: root.ui.listLoading
                packageRows: root.ui.packageRows
                onPackageClicked: packageId => {
                    root.ui.previousPage = root.ui.currentPage
                    root.ui.detailRequested(packageId)
                }
                onInstallClicked: packageId => root.ui.installRequested(packageId)
                onRemoveClicked: packageId => root.ui.removeRequested(packageId)
                onUpdateClicked: packageId => root.ui.updateRequested(packageId)
            }

            Loader {
                objectName: "detailSlot"
                anchors.fill: parent
                active: root.ui.currentPage === "detail"
                visible: active
                sourceComponent: DetailScreen {
                    objectName: "detailScreen"
                    detail: root.ui.detail
                    busy: root.ui.detailBusy
                    loading: root.ui.detailLoading
                    screenshots: root.ui.detailScreenshots
                    preferredProvider: root.ui.preferredProvider
                    onBackRequested: root.ui.detailBack()
                    onInstallRequested: packageId => root.ui.installRequested(packageId)
                    onRemoveRequested: packageId => root.ui.removeRequested(packageId)
                    onOpenUrl: url => root.ui.openUrl(url)
                }
            }

            Loader {
                objectName: "downloadsSlot"
                anchors.fill: parent
                active: root.ui.currentPage === "downloads"
                visible: active
                sourceComponent: DownloadManagerScreen {
                    objectName: "downloadManagerScreen"
                    activeTransactions: root.ui.activeTransactions
                    pendingTransactions: root.ui.pendingTransactions
                    completedTransactions: root.ui.completedTransactions
                    availableUpdates: root.ui.availableUpdates
                    updatingAll: root.ui.updatingAll
                    checkingUpdates: root.ui.checkingUpdates
                    onRefreshUpdatesRequested: root.ui.refreshUpdatesRequested()
                    onClearCompletedRequested: root.ui.clearCompletedRequested()
                    onUpdateAllRequested: root.ui.updateAllRequested()
                    onCancelRequested: (transactionId, rowKey) => {
                        // A row still waiting for its id is named by its key instead, so that its
                        // cancel is kept until the id arrives rather than sent empty.
                        if (transactionId !== "")
                            root.ui.cancelRequested(transactionId)
                        else
                            root.ui.cancelQueuedRequested(rowKey)
                    }
                    onUpdateRequested: packageId => root.ui.updateRequested(packageId)
                }
            }

            Loader {
                objectName: "installFileSlot"
                anchors.fill: parent
                active: root.ui.currentPage === "install-file"
                visible: active
                sourceComponent: InstallFileScreen {
                    objectName: "installFileScreen"
                    fileName: root.ui.installFileName
                    isAppimage: root.ui.installFileIsAppimage
                    hasAlternative: root.ui.installFileHasAlternative
                    alternativeSearched: root.ui.installFileAlternativeSearched
                    alternativeName: root.ui.installFileAlternativeName
                    onAppimageRequested: root.ui.installFileAppimageRequested()
                    onDistroboxRequested: root.ui.installFileDistroboxRequested()
                    onFlatpakRequested: root.ui.installFileFlatpakRequested()
                    onCancelled: root.ui.installFileCancelled()
                }
            }

            Loader {
                objectName: "installFlatpakrefSlot"
                anchors.fill: parent
                active: root.ui.currentPage === "install-flatpakref"
                visible: active
                sourceComponent: InstallFlatpakrefScreen {
                    objectName: "installFlatpakrefScreen"
                    name: root.ui.installFlatpakrefName
                    title: root.ui.installFlatpakrefTitle
                    url: root.ui.installFlatpakrefUrl
                    onConfirmed: root.ui.installFlatpakrefConfirmed()
                    onCancelled: root.ui.installFlatpakrefCancelled()
                }
            }

            Loader {
                objectName: "settingsSlot"
                anchors.fill: parent
                active: root.ui.currentPage === "settings"
                visible: active
                sourceComponent: SettingsScreen {
                    objectName: "settingsScreen"
                    // Linked both ways with the window: the page shows the window's values and
                    // reports edits, which the window stores at once (before any Save).
                    preferredProvider: root.ui.preferredProvider
                    ignoreNativePreference: root.ui.ignoreNativePreference
                    onPreferredProviderEdited: providerName => {
                        root.ui.preferredProvider = providerName
                    }
                    onIgnoreNativePreferenceEdited: ignore => {
                        root.ui.ignoreNativePreference = ignore
                    }
                    onBackRequested: root.ui.settingsBack()
                    onSaveRequested: (providerName, ignore) => {
                        root.ui.saveSettings(providerName, ignore)
                    }
                }
            }
        }

        StatusBar {
            id: statusBar
            objectName: "statusBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            text: root.ui.statusText
        }
    }
}
