/*
 * Decides whether an address may be opened by comparing its parsed parts with a fixed list of
 * prefixes. check() first refuses what it cannot read as an absolute URL with a host and no user
 * info, then resolves the path once and tries the prefixes in order. The address it returns
 * carries the resolved path, so what is opened is what was compared.
 */
#include "platform/externalurlpolicy.h"

#include <QStringList>

namespace vokarin {

namespace {

// Resolves "." and ".." (also percent-encoded) the way a browser would, and
// treats "\" as "/" as browsers do for web URLs. None when ".." would climb
// above the root.
std::optional<QString> normalisedPath(const QUrl &url)
{
    // Decoded before splitting, so that "%2e%2e" is seen as "..".
    QString path = url.path(QUrl::FullyDecoded);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        path = QStringLiteral("/");
    const bool trailingSlash = path.endsWith(QLatin1Char('/'));
    QStringList out;
    const QStringList segments = path.split(QLatin1Char('/'));
    // The path starts with "/", so the first segment is empty and is skipped.
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString &seg = segments.at(i);
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (out.isEmpty())
                return std::nullopt;
            out.removeLast();
            continue;
        }
        // Empty segments inside the path are dropped, but a last one is kept for its slash:
        // "/a//b/" gives "/a/b/".
        if (!seg.isEmpty() || i == segments.size() - 1)
            out << seg;
    }
    QString result = QLatin1Char('/') + out.join(QLatin1Char('/'));
    if (trailingSlash && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int fallback = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return url.port(fallback);
}

} // namespace

ExternalUrlPolicy::ExternalUrlPolicy(QList<QUrl> prefixes)
    : m_prefixes(std::move(prefixes))
{
}

std::optional<QUrl> ExternalUrlPolicy::check(const QString &candidate) const
{
    const QUrl url(candidate.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const auto path = normalisedPath(url);
    if (!path)
        return std::nullopt;

    for (const QUrl &prefix : m_prefixes) {
        if (url.scheme().compare(prefix.scheme(), Qt::CaseInsensitive) != 0)
            continue;
        if (url.host().compare(prefix.host(), Qt::CaseInsensitive) != 0)
            continue;
        if (effectivePort(url) != effectivePort(prefix))
            continue;
        // A prefix without a path admits the whole host, since every resolved path starts with
        // "/".
        const QString prefixPath = prefix.path().isEmpty() ? QStringLiteral("/") : prefix.path();
        if (!path->startsWith(prefixPath))
            continue;
        QUrl allowed = url;
        // Decoded mode takes a "%" in the path literally, so it is not decoded a second time.
        // Query and fragment stay as given.
        allowed.setPath(*path, QUrl::DecodedMode);
        return allowed;
    }
    return std::nullopt;
}

} // namespace vokarin
