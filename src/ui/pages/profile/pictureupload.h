#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

/// Reads the file at `path` and makes what is sent for `kind` ("avatar" or
/// "banner"). A banner and a GIF avatar go as they are; any other avatar is
/// decoded straight to `avatarSide` × `avatarSide` (stretched: a large photo
/// is never held at its full size where its format can decode at a smaller
/// one) and encoded as PNG. A file that is missing, empty, not a picture in
/// a format this program reads, or a JPEG cut short gives an error. Blocks
/// on disk and decoding: call it off the UI thread.
[[nodiscard]] PreparedPicture preparePicture(const QString &path, const QString &kind);

/// The picture as a data address ("data:{type};base64,…").
[[nodiscard]] QString dataAddress(const PreparedPicture &picture);

/// The file dialog's filters for `kind`: the file name patterns of the
/// picture formats this program reads, for an avatar all of them, for a
/// banner (which goes as it is) those of the formats the service takes:
/// PNG, JPEG, WebP.
[[nodiscard]] QStringList pictureFilters(const QString &kind);

} // namespace vokarin
