import QtQuick
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// The task detail's time tracking: start or stop the timer, the running clock, the user's
// total and today's time on the task. TaskTime (the view model) follows the open task.
Column {
    id: section
    objectName: "task-time"
    readonly property var texts: I18n.panel
    spacing: Theme.space2

    Binding {
        target: TaskTime
        property: "language"
        value: section.texts.language
    }

    SectionLabel { text: section.texts.t("time.title") }

    Row {
        spacing: Theme.space3
        ChoiceButton {
            objectName: "task-time-toggle"
            text: TaskTime.buttonText
            name: TaskTime.buttonLabel
            checked: TaskTime.running
            onActivated: TaskTime.toggle()
        }
        Text {
            objectName: "task-time-clock"
            visible: TaskTime.running
            anchors.verticalCenter: parent.verticalCenter
            text: TaskTime.clockText
            color: Theme.colorTextPrimary
            font.family: Theme.fontFamilyMono
            font.pixelSize: Theme.fontSizeMd
        }
    }
    Text {
        objectName: "task-time-sums"
        text: TaskTime.totalText + "   ·   " + TaskTime.todayText
        color: Theme.colorTextSecondary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
        Accessible.role: Accessible.StaticText
        Accessible.name: TaskTime.totalText + ", " + TaskTime.todayText
    }
}
