#pragma once

#include "discordrpc.h"
#include "fakehostbridge.h"
#include "hostcommands.h"
#include "localcache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace vokarin::test {

/// The interface's storage over the real host commands, on a fresh data
/// folder of its own.
struct StorageFixture {
    QTemporaryDir home;
    QString dataFolder = home.filePath(QStringLiteral("net.vokarin.papp"));
    DiscordRPC discord; // not connected unless a test does so
    HostCommands host{dataFolder, discord};
    FakeHostBridge bridge;
    QThreadPool pool;
    LocalCache cache{bridge, pool};

    StorageFixture() { host.registerWith(bridge.commands); }

    QString cachePath(const QString &name) const { return dataFolder + QStringLiteral("/cache/") + name; }

    bool put(const QString &name, const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(cachePath(name)).absolutePath());
        QFile file(cachePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    /// The file's bytes; empty and `exists` false when there is none.
    QByteArray bytes(const QString &name, bool *exists = nullptr) const {
        QFile file(cachePath(name));
        const bool opened = file.open(QIODevice::ReadOnly);
        if (exists)
            *exists = opened;
        return opened ? file.readAll() : QByteArray();
    }
};

} // namespace vokarin::test
