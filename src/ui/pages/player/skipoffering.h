#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vokarin {

class Preferences;

/// The two decisions on a marked moment, as the skip history stores them.
inline const QString skipDecision = QStringLiteral("skip");
inline const QString watchDecision = QStringLiteral("no_skip");

/// The moments of one translation that `category` lets through, in the
/// order the service sent them: "none" lets none through, "verified" only
/// the moderated ones, anything else all of them. `answer` is the service's
/// list for the episode in every translation; items that are not records
/// are left out.
[[nodiscard]] QJsonArray momentsToOffer(const QJsonValue &answer, const QString &translationTitle,
                                        const QString &category);

/// The first moment of `moments`, in list order, with from − `lead` ≤
/// `seconds` ≤ to; null when there is none. Only moments that can be
/// skipped count: both times numbers (or text holding one), from at least 0
/// and not after to.
[[nodiscard]] QJsonValue findSkipAt(double seconds, const QJsonArray &moments, double lead = 0);

/// A decision on `moment` is remembered by its `id`: a number or a text.
[[nodiscard]] bool hasMomentId(const QJsonValue &moment);

/// The skip history as read at the screen's opening: the stored decisions,
/// newest first, with empty items and anything but the two decisions left
/// out, so that a damaged value can never be stored again.
[[nodiscard]] QStringList skipHistory(const QStringList &stored);

/// The decision taken by habit: the first two items of `history` when they
/// are equal; empty otherwise.
[[nodiscard]] QString habitualDecision(const QStringList &history);

/// The countdown counts only while the video plays: not paused, not
/// buffering, and position and duration known (neither 0 nor NaN).
[[nodiscard]] bool countdownRuns(bool paused, bool buffering, double position, double duration);

/// What the skip buttons show and do over one showing of the player screen,
/// without a clock or a player of its own: the position, the moments and the
/// countdown's ticks are handed in, the seeks it asks for are handed out.
///
/// A moment is offered from 2 s before it until the position leaves it, at
/// most once per screen. A decision hides the buttons at once, and a click
/// ends a running countdown: the user has decided. The countdown of the
/// habitual decision runs only while its moment is offered; it ends without
/// acting when the position leaves the moment, since a skip from beyond it
/// would go backwards.
class SkipOffering {
public:
    static constexpr double lead = 2;
    static constexpr int countdownMs = 5000;
    static constexpr int tickMs = 10;

    /// Every decision is stored in `preferences` on top of the history read
    /// here; `preferences` outlives this object.
    explicit SkipOffering(Preferences &preferences);

    /// The shown position is now `seconds` over `moments`.
    void positionChanged(double seconds, const QJsonArray &moments);

    /// "Пропустить" on the offered moment: the position to seek to, none when
    /// nothing is offered or the moment has no id.
    [[nodiscard]] std::optional<double> skip();
    /// "Смотреть заставку" on the offered moment.
    void watch();

    /// One tick of the countdown's clock; it counts only while `playing`.
    /// When it runs out the habitual decision is carried out: the seek a
    /// skip asks for is returned.
    [[nodiscard]] std::optional<double> tick(bool playing);

    /// The moment whose buttons are shown; null when none.
    [[nodiscard]] QJsonValue offered() const { return m_offered; }
    [[nodiscard]] bool counting() const { return !m_automatic.isEmpty(); }
    /// The decision the countdown carries out; empty when none runs.
    [[nodiscard]] QString automaticDecision() const { return m_automatic; }
    [[nodiscard]] int countdownLeft() const { return m_left; }
    [[nodiscard]] QStringList history() const { return m_history; }

private:
    void offer(const QJsonValue &moment);
    void hide();
    void endCountdown();
    std::optional<double> decide(const QString &decision, QJsonValue moment);

    Preferences &m_preferences;
    const QStringList m_history;
    QJsonValue m_offered;
    QJsonValue m_current;
    QList<QJsonValue> m_declined;
    QList<QJsonValue> m_offeredIds;
    QString m_automatic;
    int m_left = countdownMs;
};

} // namespace vokarin
