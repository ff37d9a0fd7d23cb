#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vokarin {

/// The deep link carried by a start's argument list: exactly one argument after
/// the program path, a URL (read by `parseDeepLink`) whose scheme is `scheme`.
/// Anything else carries none. The link is handed on as it was given.
[[nodiscard]] std::optional<QString> deepLinkFromArguments(const QStringList &arguments,
                                                           const QString &scheme);

/// A deep link read the way a browser reads a URL: blanks and control
/// characters around it and tabs and newlines inside it are dropped, and
/// characters a browser escapes after the host (a space, `"`, `|`, a `%` that
/// starts no escape, …) are escaped rather than refused. The host keeps the
/// strict rules. An unreadable link gives an invalid URL.
[[nodiscard]] QUrl parseDeepLink(const QString &text);

/// The value of the first query item called `name`, decoded as a browser
/// decodes a form: "+" is a space, then percent escapes as UTF-8 ("%2B" is
/// "+"). Names are decoded the same way. Empty when there is no such item.
[[nodiscard]] QString deepLinkParameter(const QUrl &link, const QString &name);

/// `text` with the values of the "access" and "refresh" query items of any URL
/// in it replaced, so that a deep-link login never reaches a log. A value runs
/// to the next "&" or "#", spaces and quotes included.
[[nodiscard]] QString redactSessionTokens(const QString &text);

/// An argument list as `["a", "b"]`: quoted, escaped, tokens redacted.
[[nodiscard]] QString formatArgumentList(const QStringList &arguments);

} // namespace vokarin
