// Presence updates against a real peer on a local socket that speaks
// Discord's IPC frame format.

#include "discordpeer.h"
#include "platform/hostpaths.h"
#include "services/presence/discordrpc.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vokarin;
using test::DiscordPeer;

namespace {

const QString clientId = QStringLiteral("1090000000000000451");
const QString notInitialized = QStringLiteral("Discord RPC client is not initialized");

// Waits in an event loop, so that the peer on this thread can answer.
bool connected(QFuture<bool> attempt)
{
    return QCoro::waitFor(
        [](QFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(std::move(attempt)));
}

} // namespace

class TestDiscordRpc : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;
    QTemporaryDir m_tmp;

    QString socketPath(const QString &sub = QStringLiteral("discord-ipc-0")) const
    {
        return m_runtime.filePath(sub);
    }

    // Waits in an event loop, so that the peer on this thread can answer.
    static PresenceResult update(DiscordRPC &discord, const QString &details, const QString &state)
    {
        return QCoro::waitFor([](QFuture<PresenceResult> f) -> QCoro::Task<PresenceResult> {
            co_return co_await f;
        }(discord.update_rich_presence(details, state, QStringLiteral("img"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid() && m_tmp.isValid());
        // Only the test's own folders: a Discord running on this machine must
        // not answer, and no real socket is touched.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        qunsetenv("TMP");
        qunsetenv("TEMP");
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("runtime folder") << "{R}/discord-ipc-0";
        QTest::newRow("runtime folder, last number") << "{R}/discord-ipc-9";
        QTest::newRow("snap") << "{R}/snap.discord/discord-ipc-0";
        QTest::newRow("flatpak app folder") << "{R}/app/com.discordapp.Discord/discord-ipc-3";
        QTest::newRow("flatpak xdg-run") << "{R}/.flatpak/com.discordapp.Discord/xdg-run/discord-ipc-1";
        QTest::newRow("temp folder") << "{T}/discord-ipc-0";
        QTest::newRow("/tmp") << "/tmp/discord-ipc-0";
    }
    void candidates()
    {
        QFETCH(QString, where);
        where.replace(QLatin1String("{R}/"), m_runtime.path() + '/')
            .replace(QLatin1String("{T}/"), m_tmp.path() + '/');
        const QStringList list = hostpaths::discordIpcCandidates();
        QVERIFY2(list.contains(where), qPrintable(list.join('\n')));
        // The runtime folder is asked first.
        QCOMPARE(list.first(), socketPath());
    }

    // The whole road: handshake, the activity as Discord receives it, the
    // answer, for a peer wherever the desktop application may listen.
    void handshakeAndActivity_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::newRow("runtime folder") << "discord-ipc-0";
        QTest::newRow("snap, socket 4") << "snap.discord/discord-ipc-4";
        QTest::newRow("flatpak") << "app/com.discordapp.Discord/discord-ipc-0";
    }
    void handshakeAndActivity()
    {
        QFETCH(QString, sub);
        QVERIFY(QDir().mkpath(QFileInfo(socketPath(sub)).absolutePath()));
        DiscordPeer peer;
        QVERIFY(peer.listen(socketPath(sub)));

        DiscordRPC discord;
        QVERIFY(connected(discord.connectOnce(clientId, hostpaths::discordIpcCandidates())));
        QCOMPARE(peer.received.size(), 1);
        QCOMPARE(peer.received[0].op, 0u);
        QCOMPARE(peer.received[0].body, (QJsonObject{{"v", 1}, {"client_id", clientId}}));

        const PresenceResult result =
            update(discord, QStringLiteral("Смотрит аниме"), QStringLiteral("Серия 3"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.error.isEmpty());

        QCOMPARE(peer.received.size(), 2);
        const DiscordPeer::Frame &frame = peer.received[1];
        QCOMPARE(frame.op, 1u);
        QCOMPARE(frame.body.value("cmd").toString(), QStringLiteral("SET_ACTIVITY"));
        QVERIFY(!frame.body.value("nonce").toString().isEmpty());
        const QJsonObject args = frame.body.value("args").toObject();
        QCOMPARE(args.value("pid").toInteger(), QCoreApplication::applicationPid());
        const QJsonObject activity{
            {"state", QStringLiteral("Серия 3")},
            {"details", QStringLiteral("Смотрит аниме")},
            {"assets", QJsonObject{{"large_image", "img"}, {"large_text", DiscordRPC::largeText}}},
        };
        QCOMPARE(args.value("activity").toObject(), activity);
        QCOMPARE(args.keys(), (QStringList{"activity", "pid"}));
        QCOMPARE(frame.body.keys(), (QStringList{"args", "cmd", "nonce"}));

        // A second update is a new activity with a nonce of its own.
        QVERIFY(update(discord, "a", "b").ok);
        QCOMPARE(peer.received.size(), 3);
        QVERIFY(peer.received[2].body.value("nonce") != frame.body.value("nonce"));
    }

    void refusedActivity()
    {
        DiscordPeer peer;
        QVERIFY(peer.listen(socketPath()));
        DiscordRPC discord;
        QVERIFY(connected(discord.connectOnce(clientId, hostpaths::discordIpcCandidates())));

        peer.activityError =
            QStringLiteral("child \"activity\" fails because [\"state\" length must be at least 2]");
        for (int i = 0; i < 2; ++i) {
            const PresenceResult result = update(discord, "d", "s");
            QVERIFY(!result.ok);
            QCOMPARE(result.error, peer.activityError);
        }
        // A refusal does not end the connection.
        peer.activityError.clear();
        QVERIFY(update(discord, "d", "s").ok);
    }

    // However the one attempt at start fails, the state holds no client for
    // good: a peer that turns up later is never asked.
    void noClientAfterFailedStart_data()
    {
        QTest::addColumn<bool>("peerAtStart");
        QTest::addColumn<int>("handshake");
        QTest::newRow("no peer") << false << 0;
        QTest::newRow("handshake refused") << true << int(DiscordPeer::Handshake::Close);
        QTest::newRow("handshake unanswered") << true << int(DiscordPeer::Handshake::Silent);
    }
    void noClientAfterFailedStart()
    {
        QFETCH(bool, peerAtStart);
        QFETCH(int, handshake);
        DiscordPeer peer;
        peer.handshake = DiscordPeer::Handshake(handshake);
        if (peerAtStart)
            QVERIFY(peer.listen(socketPath()));

        DiscordRPC discord;
        QVERIFY(!connected(discord.connectOnce(clientId, {socketPath()}, std::chrono::milliseconds(300))));
        QCOMPARE(update(discord, "d", "s").error, notInitialized);

        peer.handshake = DiscordPeer::Handshake::Ready;
        if (!peerAtStart)
            QVERIFY(peer.listen(socketPath()));
        const qsizetype framesBefore = peer.received.size();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(update(discord, "d", "s").error, notInitialized);
        // Asking again for a connection changes nothing either.
        QVERIFY(!connected(discord.connectOnce(clientId, {socketPath()})));
        QCOMPARE(update(discord, "d", "s").error, notInitialized);
        QCOMPARE(peer.received.size(), framesBefore);
    }

    void peerGoneAfterStart()
    {
        auto peer = std::make_unique<DiscordPeer>();
        QVERIFY(peer->listen(socketPath()));
        DiscordRPC discord;
        QVERIFY(connected(discord.connectOnce(clientId, {socketPath()})));
        QVERIFY(update(discord, "d", "s").ok);

        peer->quit();
        peer.reset();
        const QString first = update(discord, "d", "s").error;
        QVERIFY(!first.isEmpty());
        QVERIFY(first != notInitialized);

        // Discord coming back does not bring the presence back: no reconnection.
        DiscordPeer again;
        QVERIFY(again.listen(socketPath()));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(update(discord, "d", "s").error, first);
        QVERIFY(again.received.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiscordRpc)
#include "tst_discordrpc.moc"
