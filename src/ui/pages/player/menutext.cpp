/*
 * Turns JSON records of uploads, episodes, translations and sources into the short texts and
 * quality marks of a menu, and works out which row is marked or highlighted. The functions keep no
 * state between calls. Marks come from a scan of the uploads that filters by translation title and
 * raises one flag per quality; marksOf then turns the flags into an ordered list. A caller may
 * narrow the uploads with markingUploads first and pass the result to that scan.
 */
#include "ui/pages/player/menutext.h"

#include "services/sources/qualities.h"
#include "ui/pages/player/playertext.h"

#include <algorithm>

namespace vokarin {

namespace {

const QString kTranslation = QStringLiteral("translation");
const QString kTitle = QStringLiteral("title");

// Two fields of records are the same only when both are there and equal as
// sent: a record without the field matches nothing.
bool same(const QJsonValue &a, const QJsonValue &b)
{
    return !a.isUndefined() && !a.isNull() && a == b;
}

// Numbers the service sends now as numbers, now as text ("3", "2160"): the
// same number either way.
bool sameNumber(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isUndefined() || a.isNull() || b.isUndefined() || b.isNull())
        return false;
    const double x = numberOf(a);
    // When both sides read as zero, the values must also be equal as sent, so 0 and "0" do not
    // match although 3 and "3" do.
    return x == numberOf(b) && (x != 0 || a == b);
}

bool inTranslation(const QJsonValue &upload, const QString &title)
{
    const QJsonValue translation = upload[kTranslation];
    return translation.isString() && translation.toString() == title;
}

// "4K" before "1080p", each once.
QStringList marksOf(bool ultraHd, bool fullHd)
{
    QStringList marks;
    if (ultraHd)
        marks << ultraHdMark;
    if (fullHd)
        marks << fullHdMark;
    return marks;
}

QString fieldText(const QJsonValue &value)
{
    // Whole numbers stay whole: 1000000, not "1e+06".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isString())
        return value.toString();
    // Other types, a missing field included, give an empty text, which seasonText relies on to
    // leave the season out.
    return {};
}

} // namespace

QString speedText(double speed)
{
    return QString::number(speed);
}

QStringList episodeMarks(const QJsonArray &uploads, const QJsonValue &episode,
                         const QString &translationTitle)
{
    bool ultraHd = false;
    bool fullHd = false;
    const QJsonValue number = episode[QStringLiteral("number")];
    const QJsonValue anime = episode[QStringLiteral("anime_id")];
    for (const QJsonValue &upload : uploads) {
        // An episode without a number or anime_id gets no marks, because sameNumber rejects absent
        // values.
        if (!inTranslation(upload, translationTitle) ||
            !sameNumber(upload[QStringLiteral("episode")], number) ||
            !sameNumber(upload[QStringLiteral("anime_id")], anime))
            continue;
        ultraHd |= qualityOf(upload) == 2160;
        fullHd |= qualityOf(upload) == 1080;
    }
    return marksOf(ultraHd, fullHd);
}

QStringList translationMarks(const QJsonArray &uploads, const QJsonValue &translation)
{
    const QJsonValue title = translation[kTitle];
    // Without this check a missing title would become an empty string and match uploads whose
    // translation is empty text.
    if (!title.isString())
        return {};
    bool ultraHd = false;
    bool fullHd = false;
    for (const QJsonValue &upload : uploads) {
        if (!inTranslation(upload, title.toString()))
            continue;
        ultraHd |= qualityOf(upload) == 2160;
        fullHd |= qualityOf(upload) == 1080;
    }
    return marksOf(ultraHd, fullHd);
}

QJsonArray markingUploads(const QJsonArray &uploads, const QString &title)
{
    QJsonArray marking;
    for (const QJsonValue &upload : uploads) {
        const int quality = qualityOf(upload);
        // These must stay the qualities the marks functions test for: a mark for another one would
        // be lost on a list filtered here.
        if (inTranslation(upload, title) && (quality == 2160 || quality == 1080))
            marking.append(upload);
    }
    return marking;
}

QString translationKind(const QJsonValue &translation)
{
    if (translation[QStringLiteral("note")] == QJsonValue(QStringLiteral("subtitles")))
        return QStringLiteral("Субтитры");
    return QStringLiteral("Озвучка");
}

QString episodeTitle(const QJsonValue &episode)
{
    // Trimming drops the leading space left when the episode has no number.
    return (fieldText(episode[QStringLiteral("number")]) + QStringLiteral(" эпизод")).trimmed();
}

QString seasonText(const QJsonValue &episode)
{
    const QString season = fieldText(episode[QStringLiteral("season")]);
    return season.isEmpty() ? QString() : season + QStringLiteral(" сезон");
}

int markedSource(const QJsonArray &sources, const QJsonValue &current)
{
    const QJsonValue src = current[QStringLiteral("src")];
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (same(sources[i][QStringLiteral("src")], src))
            return int(i);
    }
    return -1;
}

int movedHighlight(int current, int count, int marked, int step)
{
    if (count <= 0)
        return -1;
    // A highlight past the end, as after the list shrinks, is treated like none. With 5 entries,
    // none marked and step -1, the result is 4.
    if (current < 0 || current >= count) {
        if (marked >= 0 && marked < count)
            return marked;
        return step > 0 ? 0 : count - 1;
    }
    // The early return for an empty list keeps the upper bound from falling below 0. At entry 4 of
    // 5, a step down gives 5, clamped back to 4.
    return std::clamp(current + step, 0, count - 1);
}

} // namespace vokarin
