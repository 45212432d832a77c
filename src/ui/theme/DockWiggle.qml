import QtQuick
import Kelu.Theme

// The dock button's wiggle when the game becomes available: it turns −12°, 10°, −6°, 4°
// and back to 0° in steps of a fifth of 0.6 s, twice. Put the button inside and call
// play(); under reduced motion nothing moves.
Item {
    id: wiggle

    property real angle: 0
    readonly property alias running: animation.running

    transform: Rotation {
        origin.x: wiggle.width / 2
        origin.y: wiggle.height / 2
        angle: wiggle.angle
    }

    function play() {
        if (Theme.reducedMotion)
            return
        animation.restart()
    }

    SequentialAnimation {
        id: animation
        loops: 2
        NumberAnimation { target: wiggle; property: "angle"; to: -12; duration: 120 }
        NumberAnimation { target: wiggle; property: "angle"; to: 10; duration: 120 }
        NumberAnimation { target: wiggle; property: "angle"; to: -6; duration: 120 }
        NumberAnimation { target: wiggle; property: "angle"; to: 4; duration: 120 }
        NumberAnimation { target: wiggle; property: "angle"; to: 0; duration: 120 }
    }
}
