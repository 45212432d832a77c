import QtQuick
import Kelu.I18n
import Kelu.Theme
import Kelu.Ui

// The settings view. For now it holds the settings of this computer: the dock and the
// global hotkeys.
Flickable {
    id: settings
    objectName: "settings"
    readonly property var texts: I18n.panel

    contentHeight: sections.implicitHeight
    Component.onCompleted: HotkeyRecorder.load()
    // Closing the settings while a row records takes no focus away first: the recording (and
    // with it the pause of the process's hotkeys) must end here too.
    Component.onDestruction: HotkeyRecorder.stopRecording()
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: sections
        width: settings.width
        spacing: Theme.space6

        Column {
            objectName: "settings-dock"
            width: parent.width
            spacing: Theme.space4

            SectionLabel { text: settings.texts.t("settings.dock.title") }

            Text {
                id: sideLabel
                text: settings.texts.t("settings.dock.side")
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
            }
            Row {
                spacing: Theme.space2
                Accessible.role: Accessible.Grouping
                Accessible.name: sideLabel.text

                Repeater {
                    model: ["right", "left"]
                    ChoiceButton {
                        required property string modelData
                        objectName: "dock-side-" + modelData
                        radio: true
                        text: settings.texts.t("settings.dock.sides." + modelData)
                        checked: DockSettings.side === modelData
                        onActivated: DockSettings.chooseSide(modelData)
                    }
                }
            }
            SwitchRow {
                objectName: "dock-auto-hide"
                width: parent.width
                text: settings.texts.t("settings.dock.autoHide")
                hint: settings.texts.t("settings.dock.autoHideHint")
                checked: DockSettings.autoHide
                onToggled: on => DockSettings.setAutoHide(on)
            }
        }

        Column {
            objectName: "settings-hotkeys"
            width: parent.width
            spacing: Theme.space4

            SectionLabel { text: settings.texts.t("settings.hotkeys.title") }
            Text {
                text: settings.texts.t("settings.localOnly")
                color: Theme.colorTextMuted
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeSm
            }

            Repeater {
                model: HotkeyRecorder
                Column {
                    id: hotkeyRow
                    required property string action
                    required property string label
                    required property string displayText
                    required property string problem
                    required property string problemText
                    required property var suggestions
                    required property bool recording
                    required property string changeLabel
                    required property string recordLabel

                    width: sections.width
                    spacing: Theme.space2

                    Item {
                        width: parent.width
                        height: Theme.sizeControlHeightSm
                        Text {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: hotkeyRow.label
                            color: Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeMd
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.rightMargin: 1
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Theme.space3

                            // While recording, this takes the next key press.
                            Rectangle {
                                id: keys
                                objectName: "hotkey-keys-" + hotkeyRow.action
                                anchors.verticalCenter: parent.verticalCenter
                                width: keysText.implicitWidth + 2 * Theme.space3
                                height: Theme.sizeControlHeightSm
                                radius: Theme.radiusXs
                                color: Theme.colorSurfaceSunken
                                border.width: 1
                                border.color: hotkeyRow.recording ? Theme.colorBorderAccent : Theme.colorBorderDefault
                                focus: hotkeyRow.recording
                                Accessible.role: Accessible.EditableText
                                Accessible.name: hotkeyRow.recording ? hotkeyRow.recordLabel : hotkeyRow.label
                                Accessible.description: keysText.text
                                onActiveFocusChanged: if (!activeFocus && hotkeyRow.recording) HotkeyRecorder.stopRecording()
                                Keys.onShortcutOverride: event => { if (hotkeyRow.recording) event.accepted = true }
                                Keys.onPressed: event => {
                                    if (hotkeyRow.recording)
                                        event.accepted = HotkeyRecorder.keyPressed(event.key, event.modifiers, event.nativeScanCode)
                                }
                                Text {
                                    id: keysText
                                    anchors.centerIn: parent
                                    text: hotkeyRow.recording ? settings.texts.t("settings.hotkeys.record") : hotkeyRow.displayText
                                    color: hotkeyRow.recording ? Theme.colorTextMuted : Theme.colorTextPrimary
                                    font.family: Theme.fontFamilyMono
                                    font.pixelSize: Theme.fontSizeSm
                                }
                            }
                            ChoiceButton {
                                objectName: "hotkey-change-" + hotkeyRow.action
                                visible: !hotkeyRow.recording
                                anchors.verticalCenter: parent.verticalCenter
                                text: settings.texts.t("settings.hotkeys.change")
                                name: hotkeyRow.changeLabel
                                onActivated: {
                                    HotkeyRecorder.startRecording(hotkeyRow.action)
                                    keys.forceActiveFocus()
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "hotkey-problem-" + hotkeyRow.action
                        visible: hotkeyRow.problemText.length > 0
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: hotkeyRow.problemText
                        color: Theme.colorStatusWarning
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    Flow {
                        visible: hotkeyRow.suggestions.length > 0
                        width: parent.width
                        spacing: Theme.space2
                        Text {
                            height: Theme.sizeControlHeightSm
                            verticalAlignment: Text.AlignVCenter
                            text: settings.texts.t("settings.hotkeys.suggestion")
                            color: Theme.colorTextMuted
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeSm
                        }
                        Repeater {
                            model: hotkeyRow.suggestions
                            ChoiceButton {
                                required property int index
                                required property var modelData
                                objectName: "hotkey-suggestion-" + hotkeyRow.action + "-" + index
                                text: modelData.displayText
                                onActivated: HotkeyRecorder.choose(hotkeyRow.action, modelData.accelerator)
                            }
                        }
                    }
                }
            }
        }
    }
}
