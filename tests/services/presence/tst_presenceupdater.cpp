// updatePresence: the preference check, the activity it sends to a real
// Discord peer on a local socket, and the console lines.

#include "discordpeer.h"
#include "services/preferences/preferences.h"
#include "services/presence/discordrpc.h"
#include "services/presence/presenceupdater.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vokarin;

namespace {

// Runs PresenceUpdater against a DiscordPeer on a local socket and checks the frames the peer
// received and the lines printed to the console. Each data row builds its own peer, connection,
// settings file and updater. The peer has to listen before connectOnce, because the client gets a
// single attempt, and an expected message has to be announced before the call that prints it. A
// warning nobody announced fails the row, through init. The waiting is done in an event loop, so
// that the peer on the same thread can answer meanwhile.
bool connected(QFuture<bool> attempt)
{
    // The future is moved into the coroutine's own parameter and stays alive there while waitFor
    // runs the event loop; the lambda captures nothing that could go away first.
    return QCoro::waitFor(
        [](QFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(std::move(attempt)));
}

} // namespace

class TestPresenceUpdater : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;

private Q_SLOTS:
    // Qt Test drops this setting after each test function, so it is made again in init. The
    // pattern matches any warning with at least one character; warnings announced with
    // ignoreMessage are taken out first and do not count.
    void init() { QTest::failOnWarning(QRegularExpression(".")); }

    void preference_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: never written
        QTest::addColumn<bool>("sent");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("empty (turned on again)") << QVariant("") << true;
        QTest::newRow("one character") << QVariant("1") << true;
        QTest::newRow("true") << QVariant("true") << false;
        // Two characters are enough to keep the update back, even when the word is "no".
        QTest::newRow("any two characters") << QVariant("no") << false;
    }
    void preference()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, sent);
        test::DiscordPeer peer;
        const QString socket = m_runtime.filePath("discord-ipc-0");
        QVERIFY(peer.listen(socket));
        DiscordRPC discord;
        // The connection must succeed in every row, so that only the preference can be the reason
        // when no activity arrives.
        QVERIFY(connected(discord.connectOnce("42", {socket})));

        QTemporaryDir home;
        QSettings settings(home.filePath("prefs.ini"), QSettings::IniFormat);
        if (stored.isValid())
            settings.setValue(Preferences::presenceDisabledKey, stored);
        // The updater is given the connection and the preferences, and the preferences the
        // settings, so they are declared in that order; locals are destroyed in reverse and
        // nothing outlives what it was built on.
        Preferences preferences(settings);
        PresenceUpdater presence(discord, preferences);

        // ignoreMessage also fails the test when the message does not come, so this checks that a
        // successful update prints "null".
        if (sent)
            QTest::ignoreMessage(QtInfoMsg, "null"); // an update that worked
        QCoro::waitFor(
            presence.updatePresence(QStringLiteral("Смотрит аниме в 4К"), QStringLiteral("на vokarin.net")));

        // The answer comes back only after the peer has read the frame.
        QCOMPARE(peer.received.size(), sent ? 2 : 1);
        // Frame 0 is the handshake and frame 1 the activity; with the presence disabled there is
        // no second frame to look at.
        if (sent) {
            const QJsonObject activity =
                peer.received[1].body.value("args").toObject().value("activity").toObject();
            QCOMPARE(activity.value("details").toString(), QStringLiteral("Смотрит аниме в 4К"));
            QCOMPARE(activity.value("state").toString(), QStringLiteral("на vokarin.net"));
            // The image key is not an argument of updatePresence; the updater supplies it.
            QCOMPARE(activity.value("assets").toObject().value("large_image").toString(),
                     QStringLiteral("your_image_key"));
        }
    }

    // Turning the presence off takes the last activity off the user's
    // profile at once, instead of leaving it there until the client exits.
    void clearing_data()
    {
        QTest::addColumn<bool>("discord");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("console"); // warning; empty: none
        QTest::newRow("after an update") << true << ""
                                         << "";
        // Clearing without a client stays silent, while an update without one prints a warning.
        QTest::newRow("no Discord: nothing to clear") << false << ""
                                                      << "";
        QTest::newRow("refused by Discord") << true << "Invalid payload"
                                            << "Ошибка обновления Rich Presence: Invalid payload";
    }
    void clearing()
    {
        QFETCH(bool, discord);
        QFETCH(QString, refusal);
        QFETCH(QString, console);
        test::DiscordPeer peer;
        const QString socket = m_runtime.filePath("discord-ipc-0");
        if (discord)
            QVERIFY(peer.listen(socket));
        DiscordRPC rpc;
        // With nobody listening the attempt has to fail, within 300 ms at most, so its result
        // equals the discord column.
        QCOMPARE(connected(rpc.connectOnce("42", {socket}, std::chrono::milliseconds(300))), discord);
        QTemporaryDir home;
        QSettings settings(home.filePath("prefs.ini"), QSettings::IniFormat);
        Preferences preferences(settings);
        PresenceUpdater presence(rpc, preferences);
        if (discord) {
            QTest::ignoreMessage(QtInfoMsg, "null");
            QCoro::waitFor(presence.updatePresence("Смотрит", "серию"));
            // The handshake and the first activity, so there is something to clear.
            QCOMPARE(peer.received.size(), 2);
        }

        // As the settings page does: the preference first, then the clearing.
        preferences.setPresenceDisabled(true);
        // Set only now, because the first update had to be accepted; an empty text means the peer
        // accepts.
        peer.activityError = refusal;
        if (!console.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, console.toUtf8().constData());
        // The preference is already off at this point, and the request must still go out.
        QCoro::waitFor(presence.clearPresence());
        if (!discord)
            return;
        // A refused clearing counts as well: the peer received the frame before it answered with
        // the error.
        QCOMPARE(peer.received.size(), 3);
        const QJsonObject request = peer.received[2].body;
        QCOMPARE(request.value("cmd").toString(), QStringLiteral("SET_ACTIVITY"));
        // Discord clears the activity of a SET_ACTIVITY without one.
        const QJsonObject args = request.value("args").toObject();
        // The activity key has to be left out altogether; a null activity would show up in this
        // list of keys.
        QCOMPARE(args.keys(), QStringList{QStringLiteral("pid")});
        QCOMPARE(args.value("pid").toInteger(), QCoreApplication::applicationPid());
    }

    void failuresGoToTheConsole_data()
    {
        QTest::addColumn<bool>("discordAtStart");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("console");
        QTest::newRow("no client")
            << false << ""
            << "Ошибка обновления Rich Presence: Discord RPC client is not initialized";
        QTest::newRow("refused by Discord") << true << "Invalid asset"
                                            << "Ошибка обновления Rich Presence: Invalid asset";
    }
    void failuresGoToTheConsole()
    {
        QFETCH(bool, discordAtStart);
        QFETCH(QString, refusal);
        QFETCH(QString, console);
        test::DiscordPeer peer;
        // The error concerns activities only, so the handshake below still succeeds in the row
        // where the peer refuses.
        peer.activityError = refusal;
        const QString socket = m_runtime.filePath("discord-ipc-0");
        if (discordAtStart)
            QVERIFY(peer.listen(socket));
        DiscordRPC discord;
        QCOMPARE(connected(discord.connectOnce("42", {socket}, std::chrono::milliseconds(300))),
                 discordAtStart);
        QTemporaryDir home;
        QSettings settings(home.filePath("prefs.ini"), QSettings::IniFormat);
        Preferences preferences(settings);
        PresenceUpdater presence(discord, preferences);

        // This is the row's real check: the test fails if the warning is not printed word for
        // word.
        QTest::ignoreMessage(QtWarningMsg, console.toUtf8().constData());
        QCoro::waitFor(presence.updatePresence("d", "s"));
    }
};

QTEST_GUILESS_MAIN(TestPresenceUpdater)
#include "tst_presenceupdater.moc"
