/*
 * Turns what the player shows into the texts that leave the program: two JSON messages and the two
 * lines of the presence. Both messages are assembled by jsonObject, with times passing through
 * roundedSecond first. The functions keep no state, so a result depends on the arguments alone.
 */
#include "ui/pages/player/watchtext.h"

#include "ui/pages/player/playertext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace vokarin {

namespace {

const QString kTitle = QStringLiteral("title");
constexpr qsizetype presenceTitleLength = 32;

using Field = std::pair<const char *, QJsonValue>;

// The service reads these as they are written, so the fields keep the order
// given here (a QJsonObject would sort them). Fields without a value are
// left out.
QByteArray jsonObject(std::initializer_list<Field> fields)
{
    QByteArray text = "{";
    for (const auto &[name, value] : fields) {
        if (value.isUndefined())
            continue;
        // The opening brace is already there, so a size above 1 means a field has been written:
        // a=1, b undefined, c=2 gives {"a":1,"c":2}.
        if (text.size() > 1)
            text += ',';
        // QJsonDocument takes an array or an object, not a bare value, hence the array around it;
        // string escaping is left to Qt.
        QByteArray written = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // "[value]" without its brackets.
        written = written.mid(1, written.size() - 2);
        text += '"' + QByteArray(name) + "\":" + written;
    }
    return text + '}';
}

QJsonValue translationTitle(const QJsonValue &translation)
{
    // An object without a title yields an empty string, which is written; anything but an object
    // yields undefined, which jsonObject drops.
    return translation.isObject() ? QJsonValue(translation[kTitle].toString()) : QJsonValue::Undefined;
}

} // namespace

qint64 roundedSecond(double seconds)
{
    // 2.5 gives 3 and -2.5 gives -2. The limit below becomes 2^63 as a double, itself out of
    // range, hence >= and not >.
    const double whole = std::floor(seconds + 0.5);
    // Beyond qint64 the conversion is undefined: such a time is no time.
    if (!std::isfinite(whole) || std::abs(whole) >= double(std::numeric_limits<qint64>::max()))
        return 0;
    return qint64(whole);
}

QByteArray saveBody(const QJsonValue &anime, const QJsonValue &episode, const QJsonValue &translation,
                    double position, double duration)
{
    return jsonObject({{"anime_id", numberOf(anime[QStringLiteral("id")])},
                       {"number", numberOf(episode[QStringLiteral("number")])},
                       {"translation", translationTitle(translation)},
                       {"time", roundedSecond(position)},
                       {"duration", roundedSecond(duration)}});
}

QByteArray watchMessage(const QJsonValue &anime, const QJsonValue &episode, const QJsonValue &translation,
                        double position)
{
    const QString russian = anime[QStringLiteral("titles")][QStringLiteral("russian")].toString();
    const QByteArray value =
        jsonObject({{"anime_id", numberOf(anime[QStringLiteral("id")])},
                    {"episode", numberOf(episode[QStringLiteral("number")])},
                    {"translation", translationTitle(translation)},
                    {"time", roundedSecond(position)},
                    {"agent", QStringLiteral("Desktop App")},
                    {"anime_title", russian.isEmpty() ? QStringLiteral("???") : russian}});
    return "{\"key\":\"send_watch_data\",\"value\":" + value + '}';
}

QString watchingDetails(const QJsonValue &anime)
{
    // Characters, not UTF-16 units: a letter outside the basic plane is
    // never cut in half.
    const QString title = anime[QStringLiteral("titles")][QStringLiteral("russian")].toString();
    qsizetype end = 0;
    // A surrogate pair moves `end` by two units but counts once, so 32 of them take 64 units. A
    // high surrogate in last place moves it by one, which keeps `end` within the title.
    for (qsizetype taken = 0; taken < presenceTitleLength && end < title.size(); ++taken)
        end += title[end].isHighSurrogate() && end + 1 < title.size() ? 2 : 1;
    QString details = QStringLiteral("Смотрит ") + title.left(end);
    if (anime[QStringLiteral("uhd")].toBool())
        details += QStringLiteral(" в 4К");
    return details;
}

QString watchingState(const QJsonValue &episode, const QJsonValue &translation)
{
    return QString::number(numberOf(episode[QStringLiteral("number")])) + QStringLiteral(" серия (") +
           translation[kTitle].toString() + QLatin1Char(')');
}

} // namespace vokarin
