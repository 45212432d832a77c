import QtQuick
import Kelu.Theme

// A toast's entry: it fades in while rising 8 px, over the toast duration. Put the toast
// inside and call play() when it appears; under reduced motion it is simply there.
Item {
    id: entry

    // Vertical shift of the content; 0 at rest.
    property real offset: 0
    readonly property alias running: animation.running

    transform: Translate { y: entry.offset }

    function play() {
        animation.stop()
        if (Theme.reducedMotion) {
            entry.offset = 0
            entry.opacity = 1
            return
        }
        entry.offset = 8
        entry.opacity = 0
        animation.start()
    }

    ParallelAnimation {
        id: animation
        NumberAnimation {
            target: entry
            property: "opacity"
            to: 1
            duration: Theme.motionToastDuration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: entry
            property: "offset"
            to: 0
            duration: Theme.motionToastDuration
            easing.type: Easing.OutCubic
        }
    }
}
