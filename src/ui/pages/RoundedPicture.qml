import QtQuick
import Qt5Compat.GraphicalEffects

// A picture cut to rounded corners, covering its area. Qt 6.4 has no
// per-item rounded clipping, so a mask rounds the image.
Item {
    id: picture

    property alias source: image.source
    readonly property alias status: image.status
    property alias verticalAlignment: image.verticalAlignment
    property real radius: 0

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.ceil(width)
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: image
        maskSource: Rectangle {
            width: picture.width
            height: picture.height
            radius: picture.radius
        }
    }
}
