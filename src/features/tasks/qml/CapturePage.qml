import QtQuick
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// Quick capture: one title with its tokens, "Anlegen", and the live status line below.
// QuickCapture decides; this lays it out and reports when the field has the keyboard.
FocusScope {
    id: page
    objectName: "capture"
    readonly property var texts: I18n.panel

    // The frame calls this on each show of the panel.
    function takeKeyboard() {
        field.focusInput()
        QuickCapture.fieldReady()
    }
    Component.onCompleted: takeKeyboard()

    Column {
        width: parent.width
        spacing: Theme.space4

        SectionLabel { text: page.texts.t("capture.label") }
        Row {
            width: parent.width
            spacing: Theme.space2
            TokenField {
                id: field
                objectName: "capture-title"
                width: parent.width - create.width - Theme.space2
                field: QuickCapture.title
                placeholder: page.texts.t("capture.placeholder")
                accessibleName: page.texts.t("capture.label")
                onSubmitted: QuickCapture.submit()
            }
            ChoiceButton {
                id: create
                primary: true
                height: field.height
                enabled: QuickCapture.canSubmit
                text: page.texts.t("tasks.composer.create")
                onActivated: { QuickCapture.submit(); field.focusInput() }
            }
        }
        Text {
            objectName: "capture-hint"
            width: parent.width
            wrapMode: Text.WordWrap
            text: QuickCapture.hint
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeSm
            Accessible.role: Accessible.StatusBar
            Accessible.name: text
        }
    }
}
