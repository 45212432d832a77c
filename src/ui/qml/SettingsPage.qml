import QtQuick
import Kelu.Ui
import Kelu.Pages

// The settings view. For now it holds the settings of this computer's dock.
Flickable {
    id: settings
    objectName: "settings"
    readonly property var texts: I18n.panel

    contentHeight: sections.implicitHeight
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
    }
}
