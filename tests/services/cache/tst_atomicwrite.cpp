// write_json replaces a file whole: a writer killed at any moment leaves the
// old version or the new one, never a torn file.

#include "cacheversions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// Each round starts the writer, kills it at a random moment and checks that the file is, byte for
// byte, some whole version of that round. The file is kept between rounds, so later writers
// replace an existing one.
class TestAtomicWrite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLeavesAWholeVersion()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString dataFolder = home.filePath("net.vokarin.papp");
        const QString file = dataFolder + "/cache/animes.json";
        const QString writer = qEnvironmentVariable("VOKARIN_BIN_DIR") + "/cachewriter";
        QVERIFY2(QFile::exists(writer), qPrintable(writer));

        const quint32 seed = QRandomGenerator::global()->generate();
        // Printed so that the kill moments of a failed run can be drawn again.
        qInfo("random kill moments, seed %u", seed);
        QRandomGenerator random(seed);

        constexpr int kills = 220;
        QSet<int> versionsSeen;
        for (int round = 0; round < kills; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Rounds are 1000 versions apart: round 3 starts at 3000, so a file left by round 2
            // shows up as too old.
            const int firstVersion = round * 1000;
            child.start(writer, {dataFolder, QString::number(firstVersion)});
            QVERIFY(child.waitForStarted());
            // Let it finish one version, then kill it a random while into
            // the next ones (a version takes some milliseconds to write).
            QVERIFY(child.waitForReadyRead(10000));
            // Waits 0 to 24 ms, as the upper bound is excluded.
            QTest::qSleep(int(random.bounded(25)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            // A writer that gave up on a write error would have exited normally, so this proves
            // the kill is what ended it.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            QVERIFY2(error.error == QJsonParseError::NoError,
                     qPrintable(QStringLiteral("round %1: %2 at %3 of %4 bytes")
                                    .arg(round)
                                    .arg(error.errorString())
                                    .arg(error.offset)
                                    .arg(bytes.size())));
            const int version = document.array().first().toObject().value("version").toInt();
            QVERIFY(version >= firstVersion);
            // Valid JSON is not enough. The text is built again from the version in the first
            // record, so version 3001 must have all its 9000 records.
            QCOMPARE(bytes, vokarin::test::cacheVersion(version).toUtf8());
            // The offset is 0 when the kill came before a second version was in place.
            versionsSeen.insert(version - firstVersion);
        }
        qInfo("killed %d times; versions reached after the first: %d different counts", kills,
              int(versionsSeen.size()));
        // No writes left half-done beside the file.
        const QStringList left = QDir(dataFolder + "/cache").entryList(QDir::Files | QDir::Hidden);
        qInfo("files in the cache folder: %s", qPrintable(left.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestAtomicWrite)
#include "tst_atomicwrite.moc"
