#pragma once

#include "services/cache/cachefiles.h"
#include "services/cache/localcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vokarin::test {

/// The interface's storage over the real cache files, on a fresh data folder
/// of its own.
struct StorageFixture {
    QTemporaryDir home;
    QString dataFolder = home.filePath(QStringLiteral("net.vokarin.papp"));
    CacheFiles files{dataFolder};
    LocalCache cache{files};

    QString cachePath(const QString &name) const { return dataFolder + QStringLiteral("/cache/") + name; }

    bool put(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(cachePath(name)).absolutePath());
        QFile file(cachePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    /// The file's bytes; empty and `exists` false when there is none.
    QByteArray bytes(const QString &name, bool *exists = nullptr) const
    {
        QFile file(cachePath(name));
        const bool opened = file.open(QIODevice::ReadOnly);
        if (exists)
            *exists = opened;
        return opened ? file.readAll() : QByteArray();
    }
};

} // namespace vokarin::test
