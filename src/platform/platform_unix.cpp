#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vokarin::platform {

QString osType()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString instanceServerName(const QString &appId)
{
    // The runtime folder is private to the user (0700), so no other account
    // can reach or replace the socket. Without one, the uid keeps users apart
    // and the server restricts access to the owner.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(appId + QStringLiteral(".instance"));
    return appId + QStringLiteral("-") + QString::number(::getuid());
}

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // glibc's initial threshold; setting it also stops the adjustment.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void shareFewHeaps()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool hasGpuDriver()
{
#if defined(Q_OS_MACOS)
    return true;
#else
    // Every GPU driver of the kernel gives a render node; NVIDIA's own
    // driver may not, but always has its control device.
    const QStringList nodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    return !nodes.isEmpty() || QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
#endif
}

QStringList mpvLibraryNames()
{
#if defined(Q_OS_MACOS)
    return {QStringLiteral("libmpv.2.dylib"), QStringLiteral("libmpv.dylib")};
#else
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so")};
#endif
}

} // namespace vokarin::platform
