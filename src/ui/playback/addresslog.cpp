#include "ui/playback/addresslog.h"

#include <QRegularExpression>

namespace vokarin {

QString loggableAddress(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QString withoutQueries(const QString &text)
{
    // An address runs from its scheme to the first white space or quote; its
    // query or fragment, from the first "?" or "#" to the same end.
    static const QRegularExpression address(
        QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s"'?#]*)[?#][^\s"']*)"));
    QString cut = text;
    cut.replace(address, QStringLiteral("\\1"));
    return cut;
}

} // namespace vokarin
