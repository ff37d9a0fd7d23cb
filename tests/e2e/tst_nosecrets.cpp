// The real client signed in through a deep link against the stand-in on its
// configured port: the session works, and no token ends up in any file under
// the client's data, config and cache folders, nor in anything it printed.

#include "clientprocess.h"
#include "standinprocess.h"
#include "vokarin/config.h"

#include <QDirIterator>
#include <QTest>

using vokarin::test::ClientHome;

class TestNoSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginLeavesNoTokenBehind()
    {
        standintest::Standin standin;
        QVERIFY2(standin.start({QStringLiteral("--port"), QString::number(vokarin::config::standinPort)}),
                 qPrintable(standin.output()));
        const auto [access, refresh] = standin.loginDemo();

        ClientHome home;
        QProcess client;
        client.setProcessEnvironment(home.environment());
        client.start(ClientHome::binary(), {});
        QVERIFY(client.waitForStarted());
        // The instance file shows that the first copy is up; a second one started earlier might
        // find nobody to take its link.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.path("runtime") + "/net.vokarin.papp.instance"),
                                 20000);

        const QString link = QStringLiteral("vezo://auth?access=%1&refresh=%2")
                                 .arg(QString::fromLatin1(access), QString::fromLatin1(refresh));
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(ClientHome::binary(), {link});
        QVERIFY(second.waitForFinished(15000));

        // Signed in: the client asked for the user and opened the events socket.
        QTRY_VERIFY_WITH_TIMEOUT(!standin.log(QStringLiteral("/api/users/me")).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!standin.log(QStringLiteral("events/ws/connect")).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.path("data") + "/net.vokarin.papp/session.json"),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(home.path("data") + "/net.vokarin.papp/cache/userinfo.json"), 10000);

        client.terminate();
        QVERIFY(client.waitForFinished(10000));
        // Read after both processes have ended, so lines printed during shutdown are searched too.
        const QByteArray printed = client.readAllStandardOutput() + client.readAllStandardError() +
                                   second.readAllStandardOutput() + second.readAllStandardError();
        QVERIFY2(!printed.contains(access) && !printed.contains(refresh), "a token was printed");

        int files = 0;
        for (const char *folder : {"data", "config", "cache", "runtime"}) {
            QDirIterator it(home.path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                // An entry that can't be opened for reading is passed over and not counted.
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = f.readAll();
                ++files;
                QVERIFY2(!bytes.contains(access) && !bytes.contains(refresh), qPrintable(f.fileName()));
            }
        }
        // Without this, empty folders would pass. The two files awaited above, session.json and
        // userinfo.json, already make two.
        QVERIFY(files >= 2);
    }
};

QTEST_GUILESS_MAIN(TestNoSecrets)
#include "tst_nosecrets.moc"
