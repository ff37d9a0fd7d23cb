/*
 * Reads and writes preferences as text in QSettings and applies each key's rule for absent or odd
 * values on reading. The getters go through text(), where a missing key comes back as an empty
 * string.
 */
#include "services/preferences/preferences.h"

#include <QLocale>

namespace vokarin {

QString Preferences::text(const QString &key) const
{
    return m_settings.value(key).toString();
}

bool Preferences::presenceDisabled() const
{
    return text(presenceDisabledKey).size() > 1;
}

void Preferences::setPresenceDisabled(bool disabled)
{
    m_settings.setValue(presenceDisabledKey, disabled ? QStringLiteral("true") : QString());
}

QString Preferences::skipsCategory() const
{
    const QString value = text(skipsCategoryKey);
    return value.size() <= 1 ? QStringLiteral("verified") : value;
}

void Preferences::setSkipsCategory(const QString &category)
{
    m_settings.setValue(skipsCategoryKey, category);
}

QStringList Preferences::lastSkipActions() const
{
    return text(lastSkipActionsKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void Preferences::writeLastSkipActions(const QString &decision, const QStringList &readAtStart)
{
    QStringList items{decision};
    // mid() takes fewer when the list is shorter. Decision "c" with "a", "b", "d" stores "c,a,b".
    items << readAtStart.mid(0, 2);
    m_settings.setValue(lastSkipActionsKey, items.join(QLatin1Char(',')));
}

double Preferences::volume() const
{
    if (!m_settings.contains(volumeKey))
        return defaultVolume;
    bool ok = false;
    const double v = text(volumeKey).toDouble(&ok);
    // Text that is not a number reads as the default too.
    return ok ? v : defaultVolume;
}

void Preferences::setVolume(double volume)
{
    // Writes the shortest text that reads back as the same double, so 0.1 is stored as "0.1".
    m_settings.setValue(volumeKey, QString::number(volume, 'g', QLocale::FloatingPointShortest));
}

} // namespace vokarin
