#include "platform/deeplink.h"

#include <QRegularExpression>
#include <QUrl>

namespace vokarin {

std::optional<QString> deepLinkFromArguments(const QStringList &arguments, const QString &scheme)
{
    if (arguments.size() != 2)
        return std::nullopt;
    const QString &candidate = arguments.at(1);
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return std::nullopt;
    if (url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return candidate;
}

QString redactSessionTokens(const QString &text)
{
    static const QRegularExpression tokenValue(QStringLiteral(R"(([?&](?:access|refresh)=)[^&#\s"]*)"));
    QString out = text;
    out.replace(tokenValue, QStringLiteral("\\1[hidden]"));
    return out;
}

static QString quoted(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString formatArgumentList(const QStringList &arguments)
{
    QStringList items;
    items.reserve(arguments.size());
    for (const QString &a : arguments)
        items << quoted(redactSessionTokens(a));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace vokarin
