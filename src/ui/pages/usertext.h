#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// How old, in seconds, a user's newest presence record may be for the user
/// to count as still watching; older means only "онлайн".
inline constexpr qint64 presenceFreshSeconds = 30;

/// What a user is doing, from presence records: of the records of `username`
/// (all records when it is empty) the one with the greatest `updated_at`
/// (seconds; a numeric text counts) decides. Empty text when there is none;
/// "онлайн" when it is more than 30 s older than `nowSeconds`; otherwise
/// "смотрит {anime_title}, {episode} серия, {translation}, {time as a clock}".
/// Entries that are not records, or have no readable `updated_at`, cannot be
/// dated and are passed over.
[[nodiscard]] QString presenceLine(const QJsonArray &records, qint64 nowSeconds,
                                   const QString &username = {});

/// The small tag of a user row: "{level} уровень"; empty when the record has
/// no level.
[[nodiscard]] QString levelTag(const QJsonValue &user);

/// The user's avatar: "media/user/{username}/60" under the media base URL,
/// the name as one encoded path segment; empty without a name.
[[nodiscard]] QUrl avatarUrl(const QUrl &mediaBase, const QJsonValue &user);

/// The same helpers for the views.
class UserText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString level(const QJsonValue &user) { return levelTag(user); }
    Q_INVOKABLE static QString name(const QJsonValue &user);
    /// The page parameters that open this user's profile: `username`; an
    /// empty object when the record has no name.
    Q_INVOKABLE static QJsonObject pageProps(const QJsonValue &user);
};

} // namespace vokarin
