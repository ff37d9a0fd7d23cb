#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The service's descriptions carry bracket markup: "[[name]]" keeps the
/// name, any other "[...]" goes with its content, and a stray bracket goes.
/// One pass, left to right; missing or empty text gives empty text.
[[nodiscard]] QString cleanDescription(const QJsonValue &text);

/// The card's second line: the cleaned description, or "Нет описания" when
/// the record has no description text at all.
[[nodiscard]] QString cardDescription(const QJsonObject &anime);

/// The picture of a card: `horizontal_poster` when it is non-empty text,
/// else `poster`.
[[nodiscard]] QString cardPicture(const QJsonObject &anime);

/// The pills on a card's picture, in order. Each is an object with "text",
/// "background" and "color", so the view only draws what it is given.
[[nodiscard]] QJsonArray cardTags(const QJsonObject &anime);

/// How many cards a block shows per row, and so how many it shows in its
/// two rows, for a window width.
[[nodiscard]] int columnsForWidth(int windowWidth);

/// The width of one card in a row `rowWidth` wide: the grid's own
/// breakpoints (by window width) differ from `columnsForWidth` above 2216 px.
[[nodiscard]] qreal cardWidthFor(int windowWidth, qreal rowWidth);

/// An anime's `id` as a number (a numeric text counts); 0 when it has none
/// that reads as one.
[[nodiscard]] double animeId(const QJsonValue &anime);

/// The same helpers for the views.
class AnimeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString description(const QJsonValue &anime)
    {
        return cardDescription(anime.toObject());
    }
    Q_INVOKABLE static QString picture(const QJsonValue &anime) { return cardPicture(anime.toObject()); }
    Q_INVOKABLE static QJsonArray tags(const QJsonValue &anime) { return cardTags(anime.toObject()); }
    Q_INVOKABLE static QString title(const QJsonValue &anime);
    Q_INVOKABLE static int columns(int windowWidth) { return columnsForWidth(windowWidth); }
    Q_INVOKABLE static qreal cardWidth(int windowWidth, qreal rowWidth)
    {
        return cardWidthFor(windowWidth, rowWidth);
    }
    /// The page parameters that open this anime's page: `id` as a number.
    Q_INVOKABLE static QJsonObject pageProps(const QJsonValue &anime);
    /// The anime of the block with this title in the store's home blocks;
    /// empty while there is no such block.
    static QJsonArray blockAnimes(const QJsonArray &blocks, const QString &title);
    /// The anime list of a block, cut to two rows.
    Q_INVOKABLE static QJsonArray firstCards(const QJsonArray &animes, int windowWidth);
};

} // namespace vokarin
