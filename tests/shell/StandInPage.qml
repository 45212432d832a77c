import QtQuick

// A page as the shell sees it: it takes its window's label and shows it back.
Item {
    required property string windowLabel
    readonly property string window: windowLabel
}
