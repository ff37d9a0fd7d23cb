/*
 * Decides which marked moment the buttons stand for and what a decision on it does. The free
 * functions filter the service's list, find the moment at a position and read the habit out of the
 * history, while SkipOffering keeps the state between calls. positionChanged() offers or hides a
 * moment and tick() counts the habit down. skip(), watch() and an expired countdown all go through
 * decide(), which stores the decision and hides the buttons.
 */
#include "ui/pages/player/skipoffering.h"

#include "services/preferences/preferences.h"

#include <QJsonObject>

#include <cmath>
#include <limits>
#include <utility>

namespace vokarin {

namespace {

const QString kId = QStringLiteral("id");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");

// A time of a moment: a number, or text that holds one, as the player reads
// records; anything else, and a time before the start, is no time.
std::optional<double> timeOf(const QJsonValue &value)
{
    double seconds = std::numeric_limits<double>::quiet_NaN();
    if (value.isDouble()) {
        seconds = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        seconds = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Values of other types arrive here as the NaN set above; the finite test also drops text such
    // as "inf", which converts without error.
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

// The times of a moment that can be skipped: both known, in order.
std::optional<std::pair<double, double>> span(const QJsonValue &moment)
{
    if (!moment.isObject())
        return std::nullopt;
    const std::optional<double> from = timeOf(moment[kFrom]);
    const std::optional<double> to = timeOf(moment[kTo]);
    if (!from || !to || *from > *to)
        return std::nullopt;
    return std::pair{*from, *to};
}

} // namespace

QJsonArray momentsToOffer(const QJsonValue &answer, const QString &translationTitle, const QString &category)
{
    QJsonArray kept;
    if (category == QLatin1String("none"))
        return kept;
    const bool verifiedOnly = category == QLatin1String("verified");
    for (const QJsonValue &moment : answer.toArray()) {
        if (!moment.isObject())
            continue;
        // Without the type test a record lacking a translation would read as empty text and match
        // an empty title.
        const QJsonValue translation = moment[QStringLiteral("translation")];
        if (!translation.isString() || translation.toString() != translationTitle)
            continue;
        if (verifiedOnly && moment[QStringLiteral("moderated")] != QJsonValue(true))
            continue;
        kept.append(moment);
    }
    return kept;
}

QJsonValue findSkipAt(double seconds, const QJsonArray &moments, double lead)
{
    for (const QJsonValue &moment : moments) {
        const auto times = span(moment);
        // With from 90, to 100 and a lead of 2, positions 88 to 100 match, both ends included.
        if (times && times->first - lead <= seconds && seconds <= times->second)
            return moment;
    }
    return QJsonValue::Null;
}

bool hasMomentId(const QJsonValue &moment)
{
    const QJsonValue id = moment[kId];
    return id.isDouble() || id.isString();
}

QStringList skipHistory(const QStringList &stored)
{
    QStringList history;
    for (const QString &item : stored)
        if (item == skipDecision || item == watchDecision)
            history.append(item);
    return history;
}

QString habitualDecision(const QStringList &history)
{
    // Just the two newest count: skip, skip, no_skip gives skip, while skip, no_skip, skip gives
    // nothing.
    if (history.size() >= 2 && history[0] == history[1])
        return history[0];
    return {};
}

bool countdownRuns(bool paused, bool buffering, double position, double duration)
{
    const auto known = [](double seconds) { return seconds != 0 && !std::isnan(seconds); };
    return !paused && !buffering && known(position) && known(duration);
}

// The history is constant from here on, so decisions taken on this screen do not change its habit.
SkipOffering::SkipOffering(Preferences &preferences)
    : m_preferences(preferences)
    , m_history(skipHistory(preferences.lastSkipActions()))
    , m_offered(QJsonValue::Null)
    , m_current(QJsonValue::Null)
{
}

void SkipOffering::positionChanged(double seconds, const QJsonArray &moments)
{
    if (seconds == 0 || std::isnan(seconds))
        return;
    const QJsonValue found = findSkipAt(seconds, moments, lead);
    if (found.isNull() || m_declined.contains(found[kId])) {
        hide();
        return;
    }
    // m_current survives hide(), unlike m_offered. Returning to a moment that was left therefore
    // finds the same id with nothing offered, and the last test below keeps the buttons hidden.
    const bool sameAsCurrent = m_current.isObject() && m_current[kId] == found[kId];
    if (!sameAsCurrent && !m_offeredIds.contains(found[kId])) {
        offer(found);
        return;
    }
    // Only the moment the buttons were offered for keeps them; any other
    // one here was offered before, and its buttons would act on the wrong
    // moment.
    if (found != m_offered)
        hide();
}

void SkipOffering::offer(const QJsonValue &moment)
{
    m_offered = moment;
    m_current = moment;
    m_offeredIds.prepend(moment[kId]);
    const QString habit = habitualDecision(m_history);
    if (habit.isEmpty() || !hasMomentId(moment)) {
        // One moment can follow another without hide() in between, so a countdown still running
        // for the earlier one has to end here.
        endCountdown();
        return;
    }
    m_automatic = habit;
    m_left = countdownMs;
}

void SkipOffering::hide()
{
    m_offered = QJsonValue::Null;
    endCountdown();
}

void SkipOffering::endCountdown()
{
    m_automatic.clear();
    m_left = countdownMs;
}

std::optional<double> SkipOffering::skip()
{
    return decide(skipDecision, m_offered);
}

void SkipOffering::watch()
{
    (void)decide(watchDecision, m_offered);
}

std::optional<double> SkipOffering::tick(bool playing)
{
    if (!counting() || !playing || !m_current.isObject())
        return std::nullopt;
    // From 5000 in steps of 10, the 500th counted tick reaches 0 and acts.
    m_left -= tickMs;
    if (m_left > 0)
        return std::nullopt;
    // A copy, because decide() takes the decision by reference and its hide() clears m_automatic
    // before the decision is compared again.
    const QString decision = m_automatic;
    const QJsonValue moment = m_current;
    m_current = QJsonValue::Null;
    return decide(decision, moment);
}

// The moment comes by value: skip() and watch() pass m_offered, which hide() sets to null before
// the end time is read.
std::optional<double> SkipOffering::decide(const QString &decision, QJsonValue moment)
{
    if (!hasMomentId(moment))
        return std::nullopt;
    if (decision == watchDecision)
        m_declined.append(moment[kId]);
    m_preferences.writeLastSkipActions(decision, m_history);
    hide();
    const auto times = span(moment);
    if (decision == skipDecision && times)
        return times->second;
    return std::nullopt;
}

} // namespace vokarin
