import QtQuick
import Kelu.Theme

// A small pill with a status text, toned "danger", "warning", "success" or "neutral".
Rectangle {
    id: badge

    property string text
    property string tone: "neutral"
    property string hint

    implicitWidth: label.implicitWidth + 2 * Theme.space3
    implicitHeight: 20
    radius: Theme.radiusPill
    color: tone === "danger" ? Theme.colorStatusDangerBg
         : tone === "warning" ? Theme.colorStatusWarningBg
         : tone === "success" ? Theme.colorStatusSuccessBg : Theme.colorSurfaceDefault
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.description: hint

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.tone === "danger" ? Theme.colorStatusDanger
             : badge.tone === "warning" ? Theme.colorStatusWarning
             : badge.tone === "success" ? Theme.colorStatusSuccess : Theme.colorTextSecondary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeXs
        font.weight: Theme.fontWeightMedium
    }
}
