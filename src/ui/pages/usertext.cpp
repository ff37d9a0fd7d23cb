/*
 * Turns user and presence records from JSON into the short texts, avatar address and page
 * parameters that views show or pass on. Fields of an unexpected type mostly fall back to empty
 * text through the JSON conversions. `presenceLine` picks the newest datable record first and only
 * then judges its age.
 */
#include "ui/pages/usertext.h"

#include "ui/store/format.h"

#include <cmath>
#include <optional>

namespace vokarin {

namespace {

std::optional<double> number(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double n = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    // Texts such as "nan" and "inf" convert successfully, so they are refused here; a NaN would
    // spoil the search for the newest record.
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

// A field as the line shows it: numbers without a needless fraction, texts
// as they are, anything else as nothing.
QString shown(const QJsonValue &value)
{
    // Gives "12" for 12.0 and "12.5" for 12.5; whole numbers of up to 15 digits stay free of an
    // exponent.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

QString presenceLine(const QJsonArray &records, qint64 nowSeconds, const QString &username)
{
    QJsonObject newest;
    std::optional<double> newestAt;
    for (const QJsonValue &entry : records) {
        const QJsonObject record = entry.toObject();
        if (!username.isEmpty() && record.value(QStringLiteral("username")).toString() != username)
            continue;
        const std::optional<double> at = number(record.value(QStringLiteral("updated_at")));
        // On equal times the earlier entry in the array wins.
        if (!at || (newestAt && *at <= *newestAt))
            continue;
        newest = record;
        newestAt = at;
    }
    if (!newestAt)
        return {};
    // With `nowSeconds` 1000, a record from 970 still counts as watching and one from 969 gives
    // "онлайн". A time ahead of the clock gives a negative age and counts as watching.
    if (double(nowSeconds) - *newestAt > double(presenceFreshSeconds))
        return QStringLiteral("онлайн");
    QJsonValue time = newest.value(QStringLiteral("time"));
    if (time.isUndefined() || time.isNull())
        time = 0;
    return QStringLiteral("смотрит ") + shown(newest.value(QStringLiteral("anime_title"))) +
           QStringLiteral(", ") + shown(newest.value(QStringLiteral("episode"))) +
           QStringLiteral(" серия, ") + shown(newest.value(QStringLiteral("translation"))) +
           QStringLiteral(", ") + formatTime(time);
}

QString levelTag(const QJsonValue &user)
{
    const QString level = shown(user.toObject().value(QStringLiteral("level")));
    // Level 0 gives the text "0" and so still gets a tag.
    return level.isEmpty() ? QString() : level + QStringLiteral(" уровень");
}

QUrl avatarUrl(const QUrl &mediaBase, const QJsonValue &user)
{
    const QString name = user.toObject().value(QStringLiteral("username")).toString();
    if (name.isEmpty() || !mediaBase.isValid())
        return {};
    // A slash in the name becomes %2F, so it can't split the path.
    const QString path = QStringLiteral("media/user/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                         QStringLiteral("/60");
    // Resolving replaces whatever follows the last slash of the base path: "/files/" keeps its
    // folder, "/files" loses it.
    return mediaBase.resolved(QUrl(path, QUrl::StrictMode));
}

QString UserText::name(const QJsonValue &user)
{
    return user.toObject().value(QStringLiteral("username")).toString();
}

QJsonObject UserText::pageProps(const QJsonValue &user)
{
    const QString username = name(user);
    if (username.isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("username"), username}};
}

} // namespace vokarin
