#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace standin {

struct Anime;
struct User;

// Pictures painted with QPainter, made when first asked for and kept in
// memory: posters (3:4 JPEG), horizontal posters and episode pictures (16:9
// JPEG), avatars (250×250 PNG) and banners (4:1 JPEG), each in colours of its
// own so that the average-colour tint differs from one anime to the next.
class Pictures {
public:
    // fontFile: a TTF to draw text with (the client's Open Sans); the
    // default font when it cannot be loaded.
    explicit Pictures(const QString &fontFile);

    QByteArray poster(const Anime &anime);
    QByteArray horizontalPoster(const Anime &anime);
    QByteArray episode(const Anime &anime, int number);
    QByteArray avatar(const User &user);
    QByteArray banner(const User &user);

private:
    QString m_family;
    QHash<QString, QByteArray> m_cache;
};

} // namespace standin
