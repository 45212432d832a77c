import QtQuick
import Kelu.Theme

// A section label: 11 px, semibold, upper case, spaced by 0.08 em, in the subtle text colour.
Text {
    font.family: Theme.fontFamilySans
    font.pixelSize: Theme.fontSizeXs
    font.weight: Theme.fontWeightSemibold
    font.letterSpacing: 0.08 * Theme.fontSizeXs
    font.capitalization: Font.AllUppercase
    color: Theme.colorTextSubtle
}
