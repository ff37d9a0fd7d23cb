import QtQuick
import Qt5Compat.GraphicalEffects

// The poster's shadow where the windows are drawn through OpenGL. A file of
// its own, made only there: Qt5Compat's effects, and the shader compiler
// they bring with them, are never loaded on Qt Quick's software renderer,
// which draws no effects.
DropShadow {
    radius: 16
    samples: 33
    verticalOffset: 4
    color: "#80000000"
}
