import QtQuick
import Vokarin.Theme

// A picture cut to rounded corners, covering its area. Qt 6.4 has no
// per-item rounded clipping. On a plain `backdrop` the corners are covered
// with its colour, which costs next to nothing; otherwise a mask rounds the
// image, which renders it offscreen at every change. Qt Quick's software
// renderer draws no masks: there a rounded copy of the picture is made once
// it has loaded (and again at a new size) and drawn instead, whatever lies
// behind it.
Item {
    id: picture

    property alias source: image.source
    readonly property alias status: image.status
    property alias verticalAlignment: image.verticalAlignment
    property real radius: 0
    /// The plain colour the picture sits on, if it has one.
    property color backdrop: "transparent"
    readonly property bool painted: GraphicsInfo.api === GraphicsInfo.Software
    readonly property bool masked: backdrop.a === 0 && !painted

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.ceil(width)
        visible: !picture.masked
        opacity: picture.painted ? 0 : 1
    }
    CornerCover {
        anchors.fill: parent
        visible: !picture.masked && !picture.painted
        radius: picture.radius
        color: picture.backdrop
    }
    PaintedCopy {
        anchors.fill: parent
        visible: picture.painted
        source: image
        revision: image.status === Image.Ready ? image.source : ""
        radius: picture.radius
    }
    Loader {
        id: mask
        anchors.fill: parent
        active: picture.masked
        source: "PictureMask.qml"
    }
    Binding {
        target: mask.item
        when: mask.status === Loader.Ready
        property: "source"
        value: image
    }
    Binding {
        target: mask.item
        when: mask.status === Loader.Ready
        property: "radius"
        value: picture.radius
    }
}
