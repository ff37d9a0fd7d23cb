// The real client keeps the player's library out of its start: libmpv (and
// the two hundred libraries it brings) is not in the process when the first
// frame shows, and is there a few seconds later, before anyone opens a
// player.

#include "clientprocess.h"

#include <QFile>
#include <QTest>

using vokarin::test::ClientHome;

class TestLibraryLoad : public QObject {
    Q_OBJECT

    static bool mapped(qint64 pid, const QByteArray &library)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
    }

private Q_SLOTS:
    void playerLibraryWaitsForTheStart()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "needs an X server (run under tools/with-session --xvfb)");
        ClientHome home;
        QProcess client;
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vokarin.startup.debug=true"));
        client.setProcessEnvironment(env);
        client.start(ClientHome::binary(), {});
        QVERIFY(client.waitForStarted());
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += client.readAllStandardError(), log.contains("first frame after")),
                                 20000);

        const QByteArray library = "/libmpv.";
        QVERIFY2(!mapped(client.processId(), library), "libmpv was loaded before the first frame");
        QTRY_VERIFY_WITH_TIMEOUT(mapped(client.processId(), library), 15000);

        client.terminate();
        QVERIFY(client.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestLibraryLoad)
#include "tst_libraryload.moc"
