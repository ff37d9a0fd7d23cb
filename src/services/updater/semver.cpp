/*
 * Parses semantic versions with one regular expression and orders them. Parsing keeps three
 * numbers and the list of pre-release identifiers; build metadata is matched but dropped, so
 * versions that differ only there compare equal. Comparison stops at the first difference.
 */
#include "services/updater/semver.h"

#include <QRegularExpression>

namespace vokarin {

namespace {

// A numeric identifier: no leading zero unless it is "0" itself.
bool isNumeric(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^(0|[1-9][0-9]*)$"));
    return re.match(id).hasMatch();
}

std::strong_ordering compareIdentifiers(const QString &a, const QString &b)
{
    const bool aNum = isNumeric(a);
    const bool bNum = isNumeric(b);
    // With no leading zeros, the longer number is the larger one: "9" against "10" is decided by 1
    // < 2 digits, "12" against "15" by text order.
    if (aNum && bNum) {
        // Same digits count means plain text order equals numeric order;
        // this also holds for identifiers too long for any integer type.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return QString::compare(a, b) <=> 0;
    }
    if (aNum != bNum)
        return aNum ? std::strong_ordering::less : std::strong_ordering::greater;
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    // Groups 1 to 3 are the numbers, group 4 the pre-release without its "-": "1.2.3-rc.1+5" gives
    // 1, 2, 3 and "rc.1".
    static const QRegularExpression re(QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"
                                                      "(?:-((?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)(?:"
                                                      "\\.(?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*))*))?"
                                                      "(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    SemanticVersion v;
    bool ok1 = false, ok2 = false, ok3 = false;
    v.m_major = m.captured(1).toULongLong(&ok1);
    v.m_minor = m.captured(2).toULongLong(&ok2);
    v.m_patch = m.captured(3).toULongLong(&ok3);
    // The pattern does not limit the digits, so a number too large for 64 bits matches but fails
    // to convert; such a text is refused.
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    if (m.hasCaptured(4) && !m.captured(4).isEmpty())
        v.m_preRelease = m.captured(4).split(QLatin1Char('.'));
    return v;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion &other) const
{
    if (auto c = m_major <=> other.m_major; c != 0)
        return c;
    if (auto c = m_minor <=> other.m_minor; c != 0)
        return c;
    if (auto c = m_patch <=> other.m_patch; c != 0)
        return c;
    // An empty list means a full release, which ranks above its pre-releases: 1.0.0-rc.1 < 1.0.0.
    // This has to come before the loop, where an empty list would count as the shorter and so
    // lower one.
    if (m_preRelease.isEmpty() || other.m_preRelease.isEmpty())
        return other.m_preRelease.size() == 0 && m_preRelease.size() == 0 ? std::strong_ordering::equal
               : m_preRelease.isEmpty()                                   ? std::strong_ordering::greater
                                                                          : std::strong_ordering::less;
    const qsizetype n = std::min(m_preRelease.size(), other.m_preRelease.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (auto c = compareIdentifiers(m_preRelease.at(i), other.m_preRelease.at(i)); c != 0)
            return c;
    }
    // All shared identifiers are equal here, so the length decides: "alpha" < "alpha.1".
    return m_preRelease.size() <=> other.m_preRelease.size();
}

} // namespace vokarin
