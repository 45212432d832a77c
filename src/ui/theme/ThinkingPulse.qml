import QtQuick
import Kelu.Theme

// The dot shown while the AI input waits for its answer: an 8 px accent dot whose opacity
// dips to 0.3 in the middle of each 1 s cycle. Under reduced motion it stays still.
Rectangle {
    id: dot

    // True while waiting.
    property bool active: true
    readonly property alias running: pulse.running

    width: 8
    height: 8
    radius: 4
    color: Theme.colorAccentDefault

    SequentialAnimation {
        id: pulse
        // Only while it can be seen: a running animation keeps the window drawing frames.
        running: dot.active && dot.visible && !Theme.reducedMotion
        loops: Animation.Infinite
        onRunningChanged: {
            if (!running)
                dot.opacity = 1
        }
        NumberAnimation { target: dot; property: "opacity"; to: 0.3; duration: 500; easing.type: Easing.InOutSine }
        NumberAnimation { target: dot; property: "opacity"; to: 1; duration: 500; easing.type: Easing.InOutSine }
    }
}
