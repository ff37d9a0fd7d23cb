import QtQuick
import Qt5Compat.GraphicalEffects

// A picture rounded by a mask, where the windows are drawn through OpenGL.
// A file of its own, so that Qt5Compat's effects, and the shader compiler
// they bring with them, load only where a mask is drawn: never on Qt
// Quick's software renderer, which draws no masks.
OpacityMask {
    id: mask

    property real radius: 0

    maskSource: Rectangle {
        width: mask.width
        height: mask.height
        radius: mask.radius
    }
}
