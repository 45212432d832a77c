import QtQuick
import Kelu.Theme

// The date picker: title, quick picks, the month grid with its keyboard, "no date" where
// offered, and the time section. `picker` (a DatePickerModel) decides; this lays it out.
FocusScope {
    id: root

    required property var picker

    implicitWidth: 300
    implicitHeight: column.implicitHeight

    function focusGrid() { grid.forceActiveFocus() }

    Column {
        id: column
        width: parent.width
        spacing: Theme.space4

        SectionLabel { text: root.picker.title; visible: text.length > 0 }

        Flow {
            width: parent.width
            spacing: Theme.space2
            visible: root.picker.showQuickPicks

            Repeater {
                model: root.picker.quickPicks
                ChoiceButton {
                    required property int index
                    required property var modelData
                    text: modelData.label
                    name: modelData.label + " " + modelData.shortDate
                    checked: modelData.pressed
                    onActivated: root.picker.pickQuick(index)
                }
            }
            ChoiceButton {
                visible: root.picker.allowNone
                text: root.picker.noneLabel
                checked: root.picker.nonePressed
                onActivated: root.picker.pickNone()
            }
        }

        Item {
            width: parent.width
            height: Theme.sizeControlHeightSm

            IconButton {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: Theme.sizeControlHeightSm
                implicitHeight: Theme.sizeControlHeightSm
                iconSize: 14
                icon: "chevron-left"
                name: root.picker.previousMonthLabel
                enabled: root.picker.previousMonthEnabled
                onActivated: root.picker.showPreviousMonth()
            }
            Text {
                anchors.centerIn: parent
                text: root.picker.monthTitle
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
                font.weight: Theme.fontWeightSemibold
            }
            IconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: Theme.sizeControlHeightSm
                implicitHeight: Theme.sizeControlHeightSm
                iconSize: 14
                icon: "chevron-right"
                name: root.picker.nextMonthLabel
                onActivated: root.picker.showNextMonth()
            }
        }

        Grid {
            id: grid
            columns: 7
            width: parent.width
            readonly property real cell: width / 7
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Table
            Accessible.name: root.picker.monthTitle

            Keys.onShortcutOverride: event => { if (event.key === Qt.Key_Escape) event.accepted = true }
            Keys.onPressed: event => { if (root.picker.key(event.key, event.modifiers)) event.accepted = true }

            Repeater {
                model: root.picker.weekdayHeaders
                Text {
                    required property string modelData
                    width: grid.cell
                    height: 20
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    color: Theme.colorTextSubtle
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeXs
                }
            }
            Repeater {
                model: root.picker.days
                Rectangle {
                    id: day
                    required property int day
                    required property string date
                    required property bool empty
                    required property bool isToday
                    required property bool selected
                    required property bool disabled
                    required property bool focused
                    required property string accessibleName

                    width: grid.cell
                    height: 30
                    radius: Theme.radiusXs
                    color: selected ? Theme.colorAccentDefault
                         : dayMouse.containsMouse && !disabled && !empty ? Theme.colorDockItemHover : "transparent"
                    border.width: focused && grid.activeFocus ? 1 : (isToday && !selected ? 1 : 0)
                    border.color: focused && grid.activeFocus ? Theme.colorAccentSoft : Theme.colorBorderAccent
                    Accessible.role: Accessible.Cell
                    Accessible.name: accessibleName
                    Accessible.selected: selected

                    Text {
                        anchors.centerIn: parent
                        visible: !day.empty
                        text: day.day
                        color: day.selected ? Theme.colorTextOnAccent
                             : day.disabled ? Theme.colorTextDisabled : Theme.colorTextPrimary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                        font.weight: day.isToday ? Theme.fontWeightSemibold : Theme.fontWeightRegular
                    }
                    MouseArea {
                        id: dayMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: !day.empty
                        onClicked: {
                            root.picker.focusDay(day.date)
                            root.picker.pickDay(day.date)
                        }
                    }
                }
            }
        }

        // Time and duration, once there is a date.
        Column {
            visible: root.picker.timeSectionVisible
            width: parent.width
            spacing: Theme.space3

            Row {
                spacing: Theme.space3
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.picker.timeLabel
                    color: Theme.colorTextSecondary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                ChoiceButton {
                    visible: !root.picker.hasTime
                    text: root.picker.addTimeLabel
                    onActivated: root.picker.addTime()
                }
                Rectangle {
                    visible: root.picker.hasTime
                    width: 72
                    height: Theme.sizeControlHeightSm
                    radius: Theme.radiusXs
                    color: Theme.colorSurfaceSunken
                    border.width: 1
                    border.color: timeInput.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
                    TextInput {
                        id: timeInput
                        anchors.fill: parent
                        anchors.margins: Theme.space2
                        verticalAlignment: TextInput.AlignVCenter
                        horizontalAlignment: TextInput.AlignHCenter
                        text: root.picker.time
                        inputMask: "99:99"
                        color: Theme.colorTextPrimary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                        Accessible.role: Accessible.EditableText
                        Accessible.name: root.picker.timeLabel
                        onEditingFinished: root.picker.setTime(text)
                    }
                }
                IconButton {
                    visible: root.picker.hasTime
                    implicitWidth: Theme.sizeControlHeightSm
                    implicitHeight: Theme.sizeControlHeightSm
                    iconSize: 12
                    icon: "close"
                    name: root.picker.removeTimeLabel
                    onActivated: root.picker.removeTime()
                }
            }
            Flow {
                visible: root.picker.hasTime
                width: parent.width
                spacing: Theme.space2
                Accessible.role: Accessible.Grouping
                Accessible.name: root.picker.durationLabel

                Repeater {
                    model: root.picker.durationPills
                    ChoiceButton {
                        required property var modelData
                        radio: true
                        text: modelData.label
                        checked: modelData.pressed
                        onActivated: root.picker.setDuration(modelData.minutes)
                    }
                }
            }
        }
    }
}
