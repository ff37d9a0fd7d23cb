import QtQuick
import QtQuick.Shapes
import Vokarin.Theme

// The client's mark: a star with rounded points trailing two long curved
// strokes and two short dashes, drawn on a 216 × 133 grid and shown scaled.
// The login and update screens both show it, pulsing.
Item {
    id: logo
    objectName: "logo"

    /// Size on screen relative to the 216 × 133 grid.
    property real drawScale: 0.3
    property bool pulsing: true
    /// The pulse factor of the moment (1 at rest).
    readonly property real pulse: beat.value

    implicitWidth: 216 * drawScale
    implicitHeight: 133 * drawScale
    scale: pulse

    Accessible.role: Accessible.Graphic
    Accessible.name: "logo"

    Shape {
        width: 216
        height: 133
        transformOrigin: Item.TopLeft
        scale: logo.drawScale
        // Drawn once at grid size with multisampling, then scaled: thin
        // strokes stay smooth at 0.3.
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            strokeColor: Theme.accent
            strokeWidth: 5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            // The star.
            startX: 156; startY: 6
            PathLine { x: 171.5; y: 44.6 }
            PathLine { x: 213.1; y: 47.5 }
            PathLine { x: 181.1; y: 74.2 }
            PathLine { x: 191.3; y: 114.5 }
            PathLine { x: 156; y: 92.4 }
            PathLine { x: 120.7; y: 114.5 }
            PathLine { x: 130.9; y: 74.2 }
            PathLine { x: 98.9; y: 47.5 }
            PathLine { x: 140.5; y: 44.6 }
            PathLine { x: 156; y: 6 }
            // Its trail: two long curves, two short dashes.
            PathMove { x: 14; y: 70 }
            PathQuad { x: 86; y: 64; controlX: 48; controlY: 50 }
            PathMove { x: 34; y: 104 }
            PathQuad { x: 110; y: 100; controlX: 70; controlY: 84 }
            PathMove { x: 58; y: 30 }
            PathLine { x: 78; y: 32 }
            PathMove { x: 6; y: 108 }
            PathLine { x: 20; y: 104 }
        }
    }

    // Grows to 1.15, back, to 1.075, back, every 1.5 s; in steps of one
    // pixel of the drawn width, so frames are drawn only when it shows.
    Pulse {
        id: beat
        running: logo.pulsing && logo.visible
        period: Theme.logoPulse
        step: 1 / Math.max(1, logo.implicitWidth)
    }
}
