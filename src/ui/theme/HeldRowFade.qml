import QtQuick
import Kelu.Theme

// A completed task's row while it is held in place: the title's strike-through fades in
// over 0.3 s with the panel curve (bind the strike-through's opacity to strikeOpacity)
// while the row fades to 40 % over 0.7 s, ease-in, keeping full opacity for the first
// 60 %. Under reduced motion the held state shows at once.
Item {
    id: row

    // True while the row is held after its completion.
    property bool leaving: false
    property real strikeOpacity: 0
    readonly property alias running: animation.running

    onLeavingChanged: {
        animation.stop()
        if (!row.leaving) {
            row.strikeOpacity = 0
            row.opacity = 1
        } else if (Theme.reducedMotion) {
            row.strikeOpacity = 1
            row.opacity = 0.4
        } else {
            animation.start()
        }
    }

    ParallelAnimation {
        id: animation
        NumberAnimation {
            target: row
            property: "strikeOpacity"
            from: 0
            to: 1
            duration: 300
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.motionPanelEasing
        }
        SequentialAnimation {
            PropertyAction { target: row; property: "opacity"; value: 1 }
            PauseAnimation { duration: 420 }
            NumberAnimation {
                target: row
                property: "opacity"
                to: 0.4
                duration: 280
                easing.type: Easing.Bezier
                // CSS ease-in
                easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
            }
        }
    }
}
