import QtQuick
import Kelu.Theme

// The panel card's entry: each time the panel is shown the card fades in while sliding
// 24 px from the dock's side (from the right for a right-side dock) to its place, over the
// panel's duration and curve. Put the card inside and call play() on every show. Under
// reduced motion the card is simply there.
Item {
    id: entry

    // "left" or "right": the screen edge the dock is on.
    property string dockSide: "right"
    // Horizontal shift of the content; 0 at rest.
    property real offset: 0
    readonly property alias running: animation.running

    transform: Translate { x: entry.offset }

    function play() {
        animation.stop()
        if (Theme.reducedMotion) {
            entry.offset = 0
            entry.opacity = 1
            return
        }
        entry.offset = entry.dockSide === "left" ? -24 : 24
        entry.opacity = 0
        animation.start()
    }

    ParallelAnimation {
        id: animation
        NumberAnimation {
            target: entry
            property: "opacity"
            to: 1
            duration: Theme.motionPanelDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.motionPanelEasing
        }
        NumberAnimation {
            target: entry
            property: "offset"
            to: 0
            duration: Theme.motionPanelDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.motionPanelEasing
        }
    }
}
