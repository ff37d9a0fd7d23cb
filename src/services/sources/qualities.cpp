#include "services/sources/qualities.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vokarin {

namespace {

// std::stable_sort needs real references; a QJsonArray's iterators hand out
// proxies, so the values are sorted in a plain list and put back.
template<typename Before> QJsonArray stableSorted(const QJsonArray &array, Before before)
{
    QList<QJsonValue> values(array.cbegin(), array.cend());
    std::stable_sort(values.begin(), values.end(), before);
    QJsonArray sorted;
    for (const QJsonValue &value : values)
        sorted.append(value);
    return sorted;
}

bool isPreferred(const QJsonValue &translation, const QString &secondaryName)
{
    const QString title = translation[QLatin1String("title")].toString();
    if (title.isEmpty())
        return false;
    return title == secondaryName || title == QLatin1String("Studio Band") ||
           title == QStringLiteral("ТО Дубляжная") || title == QLatin1String("AniDUB");
}

} // namespace

QString qualityName(int quality)
{
    switch (quality) {
    case 240:
    case 360:
        return QStringLiteral("Низкое");
    case 480:
        return QStringLiteral("Среднее");
    case 576:
    case 720:
        return QStringLiteral("Хорошее");
    case 1080:
        return QStringLiteral("Высокое");
    case 1440:
        return QStringLiteral("Ультра");
    case 2160:
        return QStringLiteral("Ультра-эпическое");
    default:
        return QString::number(quality);
    }
}

QString qualityLabel(int quality)
{
    return QString::number(quality) + QLatin1Char('p');
}

int qualityOf(const QJsonValue &source)
{
    const QJsonValue quality = source[QLatin1String("quality")];
    if (quality.isDouble()) {
        const double number = std::trunc(quality.toDouble());
        // Out of range counts as no quality rather than as a wrapped-around one.
        if (!std::isfinite(number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            return 0;
        return int(number);
    }
    if (quality.isString()) {
        bool ok = false;
        const int number = quality.toString().trimmed().toInt(&ok, 10);
        return ok ? number : 0;
    }
    return 0;
}

bool translationBefore(const QJsonValue &a, const QJsonValue &b, const QString &secondaryName)
{
    return isPreferred(a, secondaryName) && !isPreferred(b, secondaryName);
}

QJsonArray orderTranslations(QJsonArray translations, const QString &secondaryName)
{
    return stableSorted(translations, [&secondaryName](const QJsonValue &a, const QJsonValue &b) {
        return translationBefore(a, b, secondaryName);
    });
}

QJsonArray byDescendingQuality(QJsonArray sources)
{
    return stableSorted(sources,
                        [](const QJsonValue &a, const QJsonValue &b) { return qualityOf(a) > qualityOf(b); });
}

std::optional<QString> playableSource(const QString &src)
{
    if (src == QLatin1String("only_auth"))
        return src;
    // Whatever else the media engine is handed, it may read as a local file,
    // a filter graph or a playlist of its own: only web addresses get through.
    // Control characters would let one value smuggle a second one past it.
    const bool hasControl = std::any_of(src.cbegin(), src.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (src.isEmpty() || hasControl)
        return std::nullopt;
    const QString address = src.startsWith(QLatin1String("//")) ? QStringLiteral("https:") + src : src;
    const QUrl url(address);
    if (!url.isValid() || !isWebAddress(url))
        return std::nullopt;
    return address;
}

bool isWebAddress(const QUrl &url)
{
    // QUrl keeps the scheme in lower case.
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace vokarin
