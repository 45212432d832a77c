import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Projects
import Kelu.Theme

// The create form: name, colour, target date and template; Projects decides.
Flickable {
    id: form
    objectName: "project-create"
    readonly property var texts: I18n.panel
    property int colorIndex: 0
    property string templateKey: "empty"
    signal pickDate(Item anchor)

    function start() {
        nameInput.text = Projects.createName
        colorIndex = 0
        templateKey = "empty"
        nameInput.forceActiveFocus()
    }
    function submit() {
        if (nameInput.text.trim().length > 0)
            Projects.submitCreate(nameInput.text, form.colorIndex, form.templateKey)
    }

    contentHeight: column.implicitHeight + Theme.space8
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: form.width
        spacing: Theme.space4

        ChoiceButton {
            objectName: "project-create-back"
            text: "← " + form.texts.t("projects.create.back")
            name: form.texts.t("projects.create.back")
            onActivated: Projects.showList()
        }
        Text {
            text: form.texts.t("projects.create.title")
            color: Theme.colorTextPrimary
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeLg
            font.weight: Theme.fontWeightSemibold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        SectionLabel { text: form.texts.t("projects.create.name") }
        Rectangle {
            width: parent.width
            height: Theme.sizeControlHeightMd
            radius: Theme.radiusSm
            color: Theme.colorSurfaceSunken
            border.width: 1
            border.color: nameInput.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
            TextInput {
                id: nameInput
                objectName: "project-create-name"
                activeFocusOnTab: true
                anchors.fill: parent
                anchors.leftMargin: Theme.space4
                anchors.rightMargin: Theme.space4
                verticalAlignment: TextInput.AlignVCenter
                maximumLength: Projects.nameMaxLength
                clip: true
                color: Theme.colorTextPrimary
                selectionColor: Theme.colorAccentDefault
                selectedTextColor: Theme.colorTextOnAccent
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
                Accessible.role: Accessible.EditableText
                Accessible.name: form.texts.t("projects.create.name")
                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: nameInput.text.length === 0
                    text: form.texts.t("projects.create.namePlaceholder")
                    color: Theme.colorTextPlaceholder
                    font: nameInput.font
                }
                onAccepted: form.submit()
            }
        }

        SectionLabel { text: form.texts.t("projects.create.color") }
        Row {
            spacing: Theme.space2
            Accessible.role: Accessible.Grouping
            Accessible.name: form.texts.t("projects.create.color")
            Repeater {
                model: Projects.colors
                Rectangle {
                    required property int index
                    required property string modelData
                    readonly property bool chosen: form.colorIndex === index
                    width: 28
                    height: 28
                    radius: 14
                    color: modelData
                    border.width: chosen || activeFocus ? 2 : 0
                    border.color: activeFocus ? Theme.colorBorderAccent : Theme.colorTextPrimary
                    activeFocusOnTab: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: form.texts.t("projects.create.colorOption", { index: index + 1 })
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Accessible.onPressAction: form.colorIndex = index
                    Keys.onSpacePressed: form.colorIndex = index
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: form.colorIndex = parent.index
                    }
                }
            }
        }

        SectionLabel { text: form.texts.t("projects.create.target") }
        Flow {
            width: parent.width
            spacing: Theme.space2
            Accessible.role: Accessible.Grouping
            Accessible.name: form.texts.t("projects.create.target")
            Repeater {
                model: Projects.targetChoices
                ChoiceButton {
                    required property var modelData
                    radio: true
                    text: modelData.label
                    checked: Projects.createTarget === modelData.date
                    onActivated: Projects.setCreateTarget(modelData.date)
                }
            }
            ChoiceButton {
                radio: true
                text: form.texts.t("projects.create.open")
                checked: Projects.createTarget.length === 0
                onActivated: Projects.setCreateTarget("")
            }
            ChoiceButton {
                id: pickChip
                radio: true
                text: Projects.createPickedLabel.length > 0 ? Projects.createPickedLabel
                                                            : form.texts.t("projects.create.pick")
                checked: Projects.createPickedLabel.length > 0
                onActivated: {
                    Projects.pickCreateTarget()
                    form.pickDate(pickChip)
                }
            }
        }

        SectionLabel { text: form.texts.t("projects.create.template") }
        Column {
            width: parent.width
            spacing: Theme.space2
            Accessible.role: Accessible.Grouping
            Accessible.name: form.texts.t("projects.create.template")
            Repeater {
                model: Projects.templates
                Rectangle {
                    required property var modelData
                    readonly property bool chosen: form.templateKey === modelData.key
                    width: parent.width
                    height: option.implicitHeight + 2 * Theme.space3
                    radius: Theme.radiusSm
                    color: chosen ? Theme.colorSurfaceAccentTint : Theme.colorSurfaceDefault
                    border.width: 1
                    border.color: chosen || activeFocus ? Theme.colorBorderAccent : Theme.colorBorderSubtle
                    activeFocusOnTab: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.name
                    Accessible.description: modelData.summary
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Accessible.onPressAction: form.templateKey = modelData.key
                    Keys.onSpacePressed: form.templateKey = modelData.key
                    Column {
                        id: option
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: Theme.space4
                        anchors.rightMargin: Theme.space4
                        spacing: 2
                        Text {
                            text: modelData.name
                            color: Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeMd
                            font.weight: Theme.fontWeightMedium
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: modelData.summary
                            color: Theme.colorTextMuted
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeXs
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: form.templateKey = parent.modelData.key
                    }
                }
            }
        }

        Row {
            spacing: Theme.space4
            ChoiceButton {
                objectName: "project-create-submit"
                primary: true
                enabled: nameInput.text.trim().length > 0
                text: form.texts.t("projects.create.submit")
                onActivated: form.submit()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: {
                    for (const t of Projects.templates)
                        if (t.key === form.templateKey)
                            return t.countText
                    return ""
                }
                color: Theme.colorTextMuted
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeSm
            }
        }
    }
}
