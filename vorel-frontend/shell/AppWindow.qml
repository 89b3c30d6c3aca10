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
    readonly property bool listPageVisible: ui.currentPage === PageId.Search
                                            || ui.currentPage === PageId.Installed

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
                root.ui.currentPage = PageId.Home
                root.ui.homeClicked()
            }
            onSearchAccepted: query => {
                root.ui.currentPage = PageId.Search
                root.ui.searchRequested(query)
            }
            onInstalledClicked: {
                root.ui.currentPage = PageId.Installed
                root.ui.refreshRequested()
            }
            onDownloadsClicked: {
                root.ui.currentPage = PageId.Downloads
                root.ui.refreshUpdatesRequested()
            }
            onSettingsClicked: {
                root.ui.previousPage = root.ui.currentPage
                root.ui.currentPage = PageId.Settings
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
                active: root.ui.currentPage === PageId.Home
                visible: active
                sourceComponent: HomeScreen {
                    objectName: "homeScreen"
                    categories: root.ui.home.categories
                    loading: root.ui.home.loading
                    popularApps: root.ui.home.popularApps
                    recentApps: root.ui.home.recentApps
                    onCategoryClicked: categoryId => root.ui.home.categorySelected(categoryId)
                    onAppClicked: appId => {
                        root.ui.previousPage = PageId.Home
                        root.ui.detailRequested(appId)
                    }
                }
            }

            PackageListScreen {
                objectName: "packageListScreen"
                anchors.fill: parent
                visible: root.listPageVisible
                // The list page's own names of its modes.
                mode: ({ [PageId.Search]: "search", [PageId.Installed]: "installed",
                         [PageId.Updates]: "updates" })[root.ui.currentPage] ?? ""
                loading: root.ui.list.loading
                packageRows: root.ui.list.packageRows
                failure: root.ui.list.failure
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
                active: root.ui.currentPage === PageId.Detail
                visible: active
                sourceComponent: DetailScreen {
                    objectName: "detailScreen"
                    detail: root.ui.detail.detail
                    busy: root.ui.detail.busy
                    loading: root.ui.detail.loading
                    screenshots: root.ui.detail.screenshots
                    preferredProvider: root.ui.settings.preferredProvider
                    onBackRequested: root.ui.detailBack()
                    onInstallRequested: packageId => root.ui.installRequested(packageId)
                    onRemoveRequested: packageId => root.ui.removeRequested(packageId)
                    onOpenUrl: url => root.ui.detail.openUrl(url)
                }
            }

            Loader {
                objectName: "downloadsSlot"
                anchors.fill: parent
                active: root.ui.currentPage === PageId.Downloads
                visible: active
                sourceComponent: DownloadManagerScreen {
                    objectName: "downloadManagerScreen"
                    activeTransactions: root.ui.downloads.activeTransactions
                    pendingTransactions: root.ui.downloads.pendingTransactions
                    completedTransactions: root.ui.downloads.completedTransactions
                    availableUpdates: root.ui.downloads.availableUpdates
                    updatingAll: root.ui.downloads.updatingAll
                    checkingUpdates: root.ui.downloads.checkingUpdates
                    onRefreshUpdatesRequested: root.ui.refreshUpdatesRequested()
                    onClearCompletedRequested: root.ui.downloads.clearCompletedRequested()
                    onUpdateAllRequested: root.ui.downloads.updateAllRequested()
                    onCancelRequested: (transactionId, rowKey) => {
                        // A row still waiting for its id is named by its key instead, so that its
                        // cancel is kept until the id arrives rather than sent empty.
                        if (transactionId !== "")
                            root.ui.downloads.cancelRequested(transactionId)
                        else
                            root.ui.downloads.cancelQueuedRequested(rowKey)
                    }
                    onUpdateRequested: packageId => root.ui.updateRequested(packageId)
                }
            }

            Loader {
                objectName: "installFileSlot"
                anchors.fill: parent
                active: root.ui.currentPage === PageId.InstallFile
                visible: active
                sourceComponent: InstallFileScreen {
                    objectName: "installFileScreen"
                    fileName: root.ui.installFile.fileName
                    isAppimage: root.ui.installFile.isAppimage
                    hasAlternative: root.ui.installFile.hasAlternative
                    alternativeSearched: root.ui.installFile.alternativeSearched
                    alternativeName: root.ui.installFile.alternativeName
                    onAppimageRequested: root.ui.installFile.appimageRequested()
                    onDistroboxRequested: root.ui.installFile.distroboxRequested()
                    onFlatpakRequested: root.ui.installFile.flatpakRequested()
                    onCancelled: root.ui.installFile.cancelled()
                }
            }

            Loader {
                objectName: "installFlatpakrefSlot"
                anchors.fill: parent
                active: root.ui.currentPage === PageId.InstallReference
                visible: active
                sourceComponent: InstallFlatpakrefScreen {
                    objectName: "installFlatpakrefScreen"
                    name: root.ui.installReference.name
                    title: root.ui.installReference.title
                    url: root.ui.installReference.url
                    unsignedRepository: root.ui.installReference.unsignedRepository
                    error: root.ui.installReference.error
                    onConfirmed: root.ui.installReference.confirmed()
                    onCancelled: root.ui.installReference.cancelled()
                }
            }

            Loader {
                objectName: "settingsSlot"
                anchors.fill: parent
                active: root.ui.currentPage === PageId.Settings
                visible: active
                sourceComponent: SettingsScreen {
                    objectName: "settingsScreen"
                    // Linked both ways with the window: the page shows the window's values and
                    // reports edits, which the window stores at once (before any Save).
                    preferredProvider: root.ui.settings.preferredProvider
                    ignoreNativePreference: root.ui.settings.ignoreNativePreference
                    onPreferredProviderEdited: providerName => {
                        root.ui.settings.preferredProvider = providerName
                    }
                    onIgnoreNativePreferenceEdited: ignore => {
                        root.ui.settings.ignoreNativePreference = ignore
                    }
                    onBackRequested: root.ui.settingsBack()
                    onSaveRequested: (providerName, ignore) => {
                        root.ui.settings.saveRequested(providerName, ignore)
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
