// The built client carries no QML debugger or inspector: asked for one on
// its command line, it says so and goes on starting, and nothing listens.

#include "clientprocess.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TestNoDebugger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debuggerRequestIsIgnored()
    {
        // A port nobody uses: take one, then let it go for the client.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        vokarin::test::ClientHome home;
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vokarin.startup.debug=true"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::SeparateChannels);
        QByteArray errors;
        connect(&client, &QProcess::readyReadStandardError, &client,
                [&] { errors += client.readAllStandardError(); });
        // "block" would hold the start until a debugger connects, if one existed.
        client.start(vokarin::test::ClientHome::binary(),
                     {QStringLiteral("-qmljsdebugger=port:%1,block").arg(port)});
        QVERIFY(client.waitForStarted(10000));

        QTRY_VERIFY2_WITH_TIMEOUT(errors.contains("first frame after"), errors.constData(), 30000);
        QVERIFY2(errors.contains("Debugging has not been enabled"), errors.constData());
        QVERIFY(!errors.contains("Waiting for connection"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(2000));

        client.terminate();
        if (!client.waitForFinished(10000))
            client.kill();
    }
};

QTEST_MAIN(TestNoDebugger)
#include "tst_nodebugger.moc"
