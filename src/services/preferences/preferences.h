#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace vokarin {

/// The user's choices in the per-user preference store. Every value is a text;
/// each key has its own reading rule, kept here so that every screen reads a
/// key the same way.
class Preferences {
public:
    static inline const QString presenceDisabledKey = QStringLiteral("discord_rich_presence_disabled");
    static inline const QString skipsCategoryKey = QStringLiteral("skips_category");
    static inline const QString lastSkipActionsKey = QStringLiteral("skip_module_last_actions");
    static inline const QString volumeKey = QStringLiteral("volume");
    static constexpr double defaultVolume = 75;

    /// Uses `settings`, which must outlive this object.
    explicit Preferences(QSettings &settings)
        : m_settings(settings)
    {
    }

    /// Off only when the stored text is longer than one character.
    [[nodiscard]] bool presenceDisabled() const;
    /// Writes "true", or "" to turn the presence on again.
    void setPresenceDisabled(bool disabled);

    /// "none", "verified" or any other text (meaning all); absent, empty or a
    /// single character reads as "verified".
    [[nodiscard]] QString skipsCategory() const;
    void setSkipsCategory(const QString &category);

    /// Newest first, empty items dropped.
    [[nodiscard]] QStringList lastSkipActions() const;
    /// Stores `decision` followed by the first two items of `readAtStart`.
    void writeLastSkipActions(const QString &decision, const QStringList &readAtStart);

    /// The stored volume, 0–100; absent reads 75.
    [[nodiscard]] double volume() const;
    /// Stores the volume as decimal text.
    void setVolume(double volume);

private:
    [[nodiscard]] QString text(const QString &key) const;
    QSettings &m_settings;
};

} // namespace vokarin
