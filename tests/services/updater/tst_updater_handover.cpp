// The whole road in a process of its own: a newer release is fetched,
// verified and handed to the system's installer, and the process ends with 0.
// apt-get, pkexec and the restarted program are recording scripts found first
// on PATH; everything else, the shell command included, is the real one.

#include "releasefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vokarin::test;

namespace {

// The interpreter line is put in front here, so callers pass only the script body. A newly written
// file has no execute permission, and without the one granted at the end the script could not be
// run from PATH.
bool writeScript(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + text) < 0)
        return false;
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A final newline leaves one empty piece after the split, and that piece is dropped:
// "install\n-y\n" gives "install", "-y" and "", of which the first two stay. Only one piece goes,
// so an empty last argument would still show as an empty line.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestUpdaterHandOver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void road_data();
    void road();

private:
    // Shared by both rows, so its request counts add up over the run and road() has to compare
    // differences.
    ReleaseFixture m_fixture;
    QTemporaryDir m_work;
    QString m_driver;
};

void TestUpdaterHandOver::initTestCase()
{
    const QString error = m_fixture.setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The driver is a separate executable, found through the environment. Checking it here reports
    // the missing path once instead of a failed start in both rows.
    m_driver =
        QDir(qEnvironmentVariable("VOKARIN_BIN_DIR")).filePath(QStringLiteral("updater_handover_driver"));
    QVERIFY2(QFileInfo(m_driver).isExecutable(), qPrintable(m_driver));
    QVERIFY(m_work.isValid());
}

void TestUpdaterHandOver::road_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("installs");

    // Exit code 0 stands for a completed hand-over and 3 for nothing to install, so the second row
    // cannot pass by merely ending normally.
    QTest::newRow("newer release installs and restarts") << "0.4.6" << 0 << true;
    QTest::newRow("same version: nothing to do") << "0.4.5" << 3 << false;
}

void TestUpdaterHandOver::road()
{
    QFETCH(QString, version);
    QFETCH(int, exitCode);
    QFETCH(bool, installs);

    // A fresh folder for each row, so records left by one run cannot satisfy the checks of the
    // next.
    QTemporaryDir run(m_work.filePath(QStringLiteral("run-XXXXXX")));
    const QString bin = run.filePath(QStringLiteral("bin"));
    const QString record = run.filePath(QStringLiteral("record"));
    const QString tmp = run.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(record) && QDir().mkpath(tmp));
    // printf repeats its format, which puts every argument on a line of its own. The loop leaves
    // the last argument in "last": for install -y -q x.deb that is x.deb. The package is copied
    // because its download folder is expected to be gone by the time the test looks.
    QVERIFY(writeScript(QDir(bin).filePath(QStringLiteral("apt-get")),
                        "printf '%s\\n' \"$@\" > \"$RECORD/apt-get\"\n"
                        "printf '%s\\n' \"$DEBIAN_FRONTEND\" > \"$RECORD/frontend\"\n"
                        "for a; do last=$a; done\n"
                        "cp \"$last\" \"$RECORD/installed.deb\"\n"));
    QVERIFY(writeScript(QDir(bin).filePath(QStringLiteral("pkexec")), "exec \"$@\"\n"));
    const QString restart = QDir(bin).filePath(QStringLiteral("restarted"));
    // The record is written under another name and then renamed. The test polls for the final
    // name, and a rename within one folder shows the file only when it is complete.
    QVERIFY(writeScript(restart, "printf '%s\\n' \"$@\" > \"$RECORD/restarted.part\"\n"
                                 "mv \"$RECORD/restarted.part\" \"$RECORD/restarted\"\n"));
    const QString keyFile = run.filePath(QStringLiteral("key"));
    {
        // The inner scope closes the file, which flushes the key to disk before the driver reads
        // it.
        QFile f(keyFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_fixture.keySetting());
    }
    m_fixture.offer(version, m_fixture.signRelease());
    const int downloadsBefore = m_fixture.requestsFor(ReleaseFixture::releasePath);

    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The scripts' folder comes first and so hides the system's apt-get and pkexec, while the rest
    // of PATH is kept because the scripts themselves need cp and mv.
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("RECORD"), record);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    driver.setProcessEnvironment(env);
    driver.setProcessChannelMode(QProcess::ForwardedChannels);
    // An argument with a space and one with a shell wildcard would be split or could be expanded
    // if the restart command left them unquoted.
    const QStringList ownArguments{QStringLiteral("--minimized"), QStringLiteral("two words"),
                                   QStringLiteral("vezo://anime?id=5")};
    driver.start(m_driver, QStringList{m_fixture.manifestTemplate(), keyFile, m_fixture.certificates.caPath(),
                                       restart} +
                               ownArguments);
    QVERIFY(driver.waitForStarted());
    // The server lives in this process: keep the event loop turning while the
    // driver talks to it.
    QTRY_VERIFY_WITH_TIMEOUT(driver.state() == QProcess::NotRunning, 60'000);
    // The exit code means something only after a normal exit, so the status is checked first.
    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.exitCode(), exitCode);
    if (!installs) {
        QCOMPARE(m_fixture.requestsFor(ReleaseFixture::releasePath), downloadsBefore);
        return;
    }

    // The installer outlives the client: wait for the program to be back.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(record).filePath(QStringLiteral("restarted"))), 30'000);
    QCOMPARE(readLines(QDir(record).filePath(QStringLiteral("restarted"))), ownArguments);
    // No further wait is needed here, because the restart is expected to follow the install.
    const QStringList apt = readLines(QDir(record).filePath(QStringLiteral("apt-get")));
    // Four lines are expected: three fixed words, compared exactly, and the package path, whose
    // random part allows only a check of its start and end.
    QCOMPARE(apt.mid(0, apt.size() - 1), (QStringList{"install", "-y", "-q"}));
    const QString deb = apt.constLast();
    QVERIFY2(deb.startsWith(tmp + QStringLiteral("/vokarin-update-")) && deb.endsWith(QLatin1String(".deb")),
             qPrintable(deb));
    QCOMPARE(readLines(QDir(record).filePath(QStringLiteral("frontend"))), QStringList{"noninteractive"});
    QFile installed(QDir(record).filePath(QStringLiteral("installed.deb")));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QVERIFY(installed.readAll() == m_fixture.release);
    // The private download folder goes once the package is in.
    QVERIFY(!QFileInfo::exists(QFileInfo(deb).absolutePath()));
}

QTEST_GUILESS_MAIN(TestUpdaterHandOver)
#include "tst_updater_handover.moc"
