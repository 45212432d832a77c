import QtQuick
import QtQuick.Controls.Basic
import Kelu.Tasks
import Kelu.Theme

// A select: a button naming the chosen entry that opens the list of choices (each: id, name,
// enabled); choosing one reports its id.
ChoiceButton {
    id: select
    property var choices: []
    property string value
    // Shown while no choice is the value ("—" without one).
    property string placeholder
    signal chosen(string id)
    text: {
        for (const c of choices)
            if (c.id === value)
                return c.name + " ▾"
        return (placeholder || "—") + " ▾"
    }
    onActivated: menu.open()
    Popup {
        id: menu
        y: select.height + Theme.space1
        padding: Theme.space2
        focus: true
        background: Rectangle {
            color: Theme.colorSurfaceRaised
            radius: Theme.radiusSm
            border.width: 1
            border.color: Theme.colorBorderDefault
        }
        contentItem: Column {
            spacing: 2
            Repeater {
                model: select.choices
                MenuEntry {
                    required property var modelData
                    text: modelData.name
                    enabled: modelData.enabled !== false
                    checked: select.value === modelData.id
                    onActivated: { menu.close(); select.chosen(modelData.id) }
                }
            }
        }
        onClosed: select.forceActiveFocus()
    }
}
