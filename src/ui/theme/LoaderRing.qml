pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Vokarin.Theme

// The spinning ring shown while something loads. Drawn at half the given size;
// it turns once a second while its arc is revealed clockwise from the top-left
// corner over two seconds, then starts again from nothing.
Item {
    id: ring
    property real size: 48
    property color color: Theme.lightAlt

    implicitWidth: size / 2
    implicitHeight: size / 2

    Shape {
        id: shape
        anchors.centerIn: parent
        width: ring.size
        height: ring.size
        scale: 0.5
        layer.enabled: true
        layer.samples: 4

        property real sweep: 0

        ShapePath {
            strokeColor: ring.color
            strokeWidth: 5
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.size / 2
                centerY: ring.size / 2
                radiusX: ring.size / 2 - 2.5
                radiusY: ring.size / 2 - 2.5
                startAngle: -135
                sweepAngle: shape.sweep
            }
        }

        NumberAnimation on sweep {
            from: 0; to: 360
            duration: Theme.loaderReveal
            loops: Animation.Infinite
            running: ring.visible
        }
        RotationAnimation on rotation {
            from: 0; to: 360
            duration: Theme.loaderTurn
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
