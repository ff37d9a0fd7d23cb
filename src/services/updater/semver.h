#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace vokarin {

/// A semantic version (major.minor.patch, an optional pre-release after "-",
/// build metadata after "+" that takes no part in ordering).
class SemanticVersion {
public:
    /// Nothing when `text` is not a semantic version.
    [[nodiscard]] static std::optional<SemanticVersion> parse(const QString &text);

    /// Precedence: numbers first; a pre-release sorts before its release;
    /// pre-release identifiers compare one by one, numeric ones as numbers and
    /// below alphanumeric ones, and a longer list wins when all else is equal.
    [[nodiscard]] std::strong_ordering operator<=>(const SemanticVersion &other) const;
    [[nodiscard]] bool operator==(const SemanticVersion &other) const
    {
        return (*this <=> other) == std::strong_ordering::equal;
    }

private:
    quint64 m_major = 0;
    quint64 m_minor = 0;
    quint64 m_patch = 0;
    QStringList m_preRelease;
};

} // namespace vokarin
