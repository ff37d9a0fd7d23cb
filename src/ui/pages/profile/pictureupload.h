#pragma once

#include <QByteArray>
#include <QString>

namespace vokarin {

/// What goes to the service for one chosen picture, or why nothing does.
struct PreparedPicture {
    QByteArray data;
    QString fileName;
    QString contentType;
    /// Empty when the picture is ready to send.
    QString error;

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

/// The side an avatar is drawn at before it is sent.
inline constexpr int avatarSide = 250;
/// Above this many pixels a picture is not decoded at all: a small file can
/// claim a size whose pixels alone would take gigabytes.
inline constexpr qint64 maxDecodedPixels = 40'000'000;

/// Reads the file at `path` and makes what is sent for `kind` ("avatar" or
/// "banner"). A banner and a GIF avatar go as they are; any other avatar is
/// decoded, drawn stretched onto `avatarSide` × `avatarSide` and encoded as
/// PNG. A file that is missing, empty or not a picture in a format this
/// program reads gives an error. Blocks on disk and decoding: call it off the
/// UI thread.
[[nodiscard]] PreparedPicture preparePicture(const QString &path, const QString &kind);

/// The picture as a data address ("data:{type};base64,…").
[[nodiscard]] QString dataAddress(const PreparedPicture &picture);

} // namespace vokarin
