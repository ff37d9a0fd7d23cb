#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vokarin {

/// The deep link carried by a start's argument list: exactly one argument after
/// the program path, a URL whose scheme is `scheme`. Anything else carries none.
[[nodiscard]] std::optional<QString> deepLinkFromArguments(const QStringList &arguments,
                                                           const QString &scheme);

/// `text` with the values of the "access" and "refresh" query items of any URL
/// in it replaced, so that a deep-link login never reaches a log.
[[nodiscard]] QString redactSessionTokens(const QString &text);

/// An argument list as `["a", "b"]`: quoted, escaped, tokens redacted.
[[nodiscard]] QString formatArgumentList(const QStringList &arguments);

} // namespace vokarin
