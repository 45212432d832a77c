import QtQuick
import Kelu.I18n
import Kelu.Projects
import Kelu.Tasks
import Kelu.Theme
import Kelu.Ui

// The panel window: the card with its header (title, focus mode, settings, close), the
// message line, and the body of the open view. What happens on input is PanelFrame's.
Item {
    id: page
    readonly property var texts: I18n.panel

    Connections {
        target: PanelFrame
        function onShown() {
            entry.play()
            page.Window.window.requestUpdate()
        }
    }
    Connections {
        target: page.Window.window
        function onFrameSwapped() { PanelFrame.frameDrawn() }
    }

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: PanelFrame.escapePressed()
    }
    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.WindowShortcut
        onActivated: PanelFrame.paletteShortcut()
    }

    PanelEntry {
        id: entry
        anchors.fill: parent
        dockSide: PanelFrame.side

        Rectangle {
            id: card
            objectName: "panel"
            // For styling and for UI tests, like the data attributes of a web page.
            property bool focusMode: PanelFrame.focusMode
            property string side: PanelFrame.side
            property real firstFrameMs: PanelFrame.firstFrameMs
            property string body: PanelFrame.body
            anchors.fill: parent
            color: Theme.colorPanelBg
            border.color: Theme.colorPanelBorder
            border.width: 1
            radius: Theme.radiusPanel
            clip: true
            Accessible.role: Accessible.Pane
            Accessible.name: title.text

            Item {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: Theme.space6
                height: Theme.sizeControlHeightMd

                Text {
                    id: title
                    objectName: "panel-title"
                    anchors.left: parent.left
                    anchors.right: buttons.left
                    anchors.rightMargin: Theme.space4
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.texts.t(PanelFrame.titleKey)
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeLg
                    font.weight: Theme.fontWeightSemibold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.space1

                    IconButton {
                        objectName: "panel-focus-mode"
                        icon: PanelFrame.focusMode ? "focus-off" : "focus"
                        name: page.texts.t(PanelFrame.focusMode ? "panel.focusModeOff" : "panel.focusMode")
                        pressedState: PanelFrame.focusMode
                        onActivated: PanelFrame.toggleFocusMode()
                    }
                    IconButton {
                        objectName: "panel-settings"
                        icon: "settings"
                        name: page.texts.t("panel.settings")
                        pressedState: PanelFrame.settingsOpen
                        onActivated: PanelFrame.toggleSettings()
                    }
                    IconButton {
                        objectName: "panel-close"
                        icon: "close"
                        name: page.texts.t("common.close")
                        onActivated: PanelFrame.close()
                    }
                }
            }

            Column {
                id: messages
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.margins: Theme.space6
                anchors.topMargin: Theme.space4
                spacing: Theme.space3

                // How something the user started outside the views went (an invitation link).
                MessageLine {
                    objectName: "panel-message"
                    width: parent.width
                    text: PanelData.messageKey ? page.texts.t(PanelData.messageKey, PanelData.messageValues) : ""
                    alert: PanelData.messageAlert
                    closeName: page.texts.t("common.close")
                    onClosed: PanelData.closeMessage()
                }

                // Offline: work goes on; the count says what waits to be sent.
                Rectangle {
                    objectName: "offline-line"
                    visible: PanelData.offline
                    width: parent.width
                    height: offlineText.implicitHeight + 2 * Theme.space3
                    radius: Theme.radiusSm
                    color: Theme.colorStatusWarningBg
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: offlineText.text

                    Image {
                        id: offlineIcon
                        anchors.left: parent.left
                        anchors.leftMargin: Theme.space4
                        anchors.top: parent.top
                        anchors.topMargin: Theme.space3
                        width: 16
                        height: 16
                        sourceSize: Qt.size(32, 32)
                        source: "qrc:/kelu/ui/icons/offline.svg"
                    }
                    Text {
                        id: offlineText
                        anchors.left: offlineIcon.right
                        anchors.leftMargin: Theme.space3
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.space4
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.WordWrap
                        color: Theme.colorStatusWarning
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                        text: page.texts.t("offline.hint")
                              + (PanelData.pending > 0 ? " · " + page.texts.t("offline.pending", { count: PanelData.pending }) : "")
                    }
                }
            }

            // Below the message line: time tracking's running bar, then the update card, which
            // gives way while the settings are open. Their views fill these slots.
            Column {
                id: slots
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: messages.bottom
                anchors.margins: Theme.space6
                anchors.topMargin: runningBar.item || updateCard.item ? Theme.space3 : 0
                spacing: Theme.space3

                Loader {
                    id: runningBar
                    objectName: "running-bar-slot"
                    width: parent.width
                    active: RunningTime.visible && PanelFrame.body !== "sign-in"
                    // An emptied loader keeps its last height: out of the column while empty.
                    visible: item !== null
                    sourceComponent: RunningTimeBar {}
                }
                Loader {
                    id: updateCard
                    objectName: "update-card-slot"
                    width: parent.width
                    active: !PanelFrame.settingsOpen
                }
            }

            Item {
                id: body
                objectName: "panel-body"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: slots.bottom
                anchors.bottom: parent.bottom
                anchors.margins: Theme.space6

                Text {
                    objectName: "panel-placeholder"
                    visible: PanelFrame.body === "placeholder" || PanelFrame.body === "capture-loading"
                    anchors.centerIn: parent
                    width: parent.width - 2 * Theme.space6
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeMd
                    text: PanelFrame.body === "capture-loading" ? page.texts.t("capture.loading")
                                                                : page.texts.t("panel.placeholder")
                }
                Loader {
                    anchors.fill: parent
                    active: PanelFrame.body === "settings"
                    sourceComponent: SettingsPage {}
                }
                Loader {
                    anchors.fill: parent
                    active: PanelFrame.body === "sign-in"
                    sourceComponent: SignInPage {}
                }
                Loader {
                    id: captureLoader
                    anchors.fill: parent
                    active: PanelFrame.body === "capture"
                    focus: active
                    sourceComponent: CapturePage {}
                }
                Loader {
                    id: tasksLoader
                    anchors.fill: parent
                    active: PanelFrame.body === "tasks"
                    focus: active
                    sourceComponent: TasksPage {
                        focusMode: PanelFrame.focusMode
                        onFocusModeRequested: {
                            if (!PanelFrame.focusMode)
                                PanelFrame.toggleFocusMode()
                        }
                    }
                }
                Loader {
                    id: projectsLoader
                    anchors.fill: parent
                    active: PanelFrame.body === "projects"
                    focus: active
                    sourceComponent: ProjectsPage {
                        focusMode: PanelFrame.focusMode
                        onFocusModeRequested: {
                            if (!PanelFrame.focusMode)
                                PanelFrame.toggleFocusMode()
                        }
                        onNarrowRequested: {
                            if (PanelFrame.focusMode)
                                PanelFrame.toggleFocusMode()
                        }
                    }
                }
                // Each show gives the keyboard to the view on screen; the frame sends it last,
                // once the show's state is in place.
                Connections {
                    target: PanelFrame
                    function onShown() {
                        for (const loader of [captureLoader, tasksLoader, projectsLoader]) {
                            if (loader.item)
                                loader.item.takeKeyboard()
                        }
                    }
                }
            }
        }
    }
}
