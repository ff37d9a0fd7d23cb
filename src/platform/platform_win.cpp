#include "platform/platform.h"

#include <QCoreApplication>

namespace vokarin::platform {

QString osType()
{
    return QStringLiteral("windows");
}

QString instanceServerName(const QString &appId)
{
    // Named pipes are machine-wide: the user name keeps sessions apart, and the
    // server restricts access to the owner.
    return appId + QStringLiteral("-") + qEnvironmentVariable("USERDOMAIN") + QStringLiteral("-") +
           qEnvironmentVariable("USERNAME");
}

void keepLargeBlocksApart()
{
    // The Windows heap takes blocks of about half a megabyte and more
    // straight from the system and gives them back when they are freed.
}

QStringList mpvLibraryNames()
{
    // Shipped beside the program and named by its full path: a bare name
    // would also be looked for in the current folder, where anyone could
    // leave a library of that name.
    const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return {dir + QStringLiteral("libmpv-2.dll"), dir + QStringLiteral("mpv-2.dll")};
}

} // namespace vokarin::platform
