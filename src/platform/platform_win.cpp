#include "platform/platform.h"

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

} // namespace vokarin::platform
