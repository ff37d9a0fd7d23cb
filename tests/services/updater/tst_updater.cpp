// The updater against a loopback HTTPS update host, with releases signed by
// the real minisign: what a manifest offers, and which releases are refused.

#include "releasefixture.h"
#include "services/updater/semver.h"
#include "services/updater/updater.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vokarin;
using namespace vokarin::test;

namespace {

// Check, then download and install what it found: the error of the first
// step that failed, or an empty text.
QString runRoad(Updater &updater)
{
    // Blocks the test slot but keeps an event loop turning until the coroutine ends, so network
    // replies and timers are still handled.
    const UpdateCheck check = QCoro::waitFor(updater.check());
    if (!check.error.isEmpty())
        return check.error;
    // Finding nothing newer becomes a text too. A caller that expects an installation then fails
    // instead of passing without one, and the release below is dereferenced only when it exists.
    if (!check.release)
        return QStringLiteral("no update");
    return QCoro::waitFor(updater.downloadAndInstall(*check.release));
}

} // namespace

// Data-driven tests of the updater: each slot with a matching _data slot runs once per row of that
// table. Certificates, keys, server and release file are made once and shared by all rows, while
// each row builds its own Updater and hand-over log. The server's request record is shared too, so
// the tests compare counts taken before and after a run.
class TestUpdater : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void versionOrder_data();
    void versionOrder();
    void check_data();
    void check();
    void installs_data();
    void installs();
    void refused_data();
    void refused();

private:
    // Relies on the folder name prefix the updater uses. Under another prefix the emptiness check
    // in refused() would prove nothing; installs() asserts the same prefix and would fail first.
    [[nodiscard]] QStringList downloadFolders() const
    {
        return QDir(m_tmp.path()).entryList({QStringLiteral("vokarin-update-*")}, QDir::Dirs);
    }

    ReleaseFixture m_fixture;
    // Removed with everything in it when the test object goes, including the folders that
    // successful installs leave behind.
    QTemporaryDir m_tmp;
};

// Runs once before all tests. If a check fails here, Qt Test runs none of the test functions.
void TestUpdater::initTestCase()
{
    const QString error = m_fixture.setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Downloads go under the system's temporary folder: make it ours to inspect.
    QVERIFY(m_tmp.isValid());
    // Has to be set before an updater creates its download folder. The fixture's own temporary
    // folder already exists by now, so it lies outside this one and is never listed by
    // downloadFolders().
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    // Shows that Qt really took the variable up. The canonical path resolves symbolic links, which
    // would otherwise make two spellings of the same folder differ.
    QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
}

// Runs before every row. A successful install keeps its folder on purpose, and refused() must find
// none that an earlier row left.
void TestUpdater::init()
{
    for (const QString &d : downloadFolders())
        QDir(m_tmp.filePath(d)).removeRecursively();
}

void TestUpdater::versionOrder_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    QTest::newRow("patch") << "0.4.5"
                           << "0.4.6";
    // Compared as text, "0.10.0" would come first because '1' sorts before '9'; as numbers, 10 is
    // above 9.
    QTest::newRow("numbers, not text") << "0.9.9"
                                       << "0.10.0";
    QTest::newRow("major beats minor") << "0.99.99"
                                       << "1.0.0";
    QTest::newRow("pre-release before its release") << "1.0.0-rc.1"
                                                    << "1.0.0";
    // The three numbers decide before the pre-release part counts: 6 is above 5, so the alpha is
    // still newer.
    QTest::newRow("pre-release after the previous release") << "0.4.5"
                                                            << "0.4.6-alpha";
    // When all shared identifiers are equal, the longer list wins.
    QTest::newRow("longer pre-release list") << "1.0.0-alpha"
                                             << "1.0.0-alpha.1";
    QTest::newRow("numeric below alphanumeric") << "1.0.0-alpha.1"
                                                << "1.0.0-alpha.beta";
    // 2 is below 11 as a number, though "11" sorts before "2" as text.
    QTest::newRow("numeric identifiers as numbers") << "1.0.0-beta.2"
                                                    << "1.0.0-beta.11";
}

void TestUpdater::versionOrder()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    const auto a = SemanticVersion::parse(lower);
    const auto b = SemanticVersion::parse(higher);
    // Both texts must parse before the results are dereferenced.
    QVERIFY(a && b);
    // Both directions and equality are checked, so the operators cannot contradict one another for
    // a row.
    QVERIFY(*a < *b);
    QVERIFY(*b > *a);
    QVERIFY(!(*a == *b));
}

void TestUpdater::check_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<bool>("expectRelease");
    // Empty means the check must succeed. Together with expectRelease false it describes a quiet
    // "nothing newer", as opposed to a failed check.
    QTest::addColumn<QString>("errorPart");

    const QString linux = QStringLiteral("linux-x86_64");
    const QString https = QStringLiteral("https");
    QTest::newRow("same version") << "0.4.5" << linux << https << true << false << "";
    // Build metadata has no part in precedence, so 0.4.5+build.7 ranks equal to the running 0.4.5
    // and is not offered.
    QTest::newRow("same version with build metadata")
        << "0.4.5+build.7" << linux << https << true << false << "";
    QTest::newRow("older") << "0.4.4" << linux << https << true << false << "";
    // 0.4.5-rc.1 ranks below 0.4.5, so offering it would be a downgrade.
    QTest::newRow("pre-release of the running version")
        << "0.4.5-rc.1" << linux << https << true << false << "";
    QTest::newRow("newer patch") << "0.4.6" << linux << https << true << true << "";
    QTest::newRow("newer pre-release") << "0.5.0-beta.1" << linux << https << true << true << "";
    // The leading "v" is not part of the semantic version grammar; the check must report it rather
    // than strip it.
    QTest::newRow("version not semantic")
        << "v0.4.6" << linux << https << true << false << "not a semantic version";
    // The manifest lists Windows alone, and the error has to quote the platform key that was
    // looked for.
    QTest::newRow("platform missing, error names it")
        << "0.4.6"
        << "windows-x86_64" << https << true << false << "\"linux-x86_64\"";
    QTest::newRow("http template refused") << "0.4.6" << linux << "http" << true << false << "https";
    QTest::newRow("server certificate not trusted")
        << "0.4.6" << linux << https << false << false << "could not fetch the update manifest";
}

void TestUpdater::check()
{
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(QString, scheme);
    QFETCH(bool, trustTestCa);
    QFETCH(bool, expectRelease);
    QFETCH(QString, errorPart);

    // Set directly because offer() has no platform parameter. The release itself is not served
    // here, since this test never downloads it.
    m_fixture.server.setResponse(
        QLatin1String(ReleaseFixture::manifestPath),
        HttpsResponse{200, m_fixture.manifest(version, m_fixture.signRelease(), platform)});
    const int requestsBefore = m_fixture.requestsFor(ReleaseFixture::manifestPath);
    HandOverLog log;
    // The running version is fixed at 0.4.5, and every row's expectation is relative to it. An
    // empty CA path leaves the test CA unknown to the updater.
    Updater updater(m_fixture.manifestTemplate(scheme), m_fixture.keySetting(), QStringLiteral("0.4.5"),
                    trustTestCa ? m_fixture.certificates.caPath() : QString(), recordingHandOver(log));

    const UpdateCheck result = QCoro::waitFor(updater.check());

    if (errorPart.isEmpty())
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    else
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
    // A mismatch returns from the slot, so the dereferences below are reached only with a release
    // present.
    QCOMPARE(result.release.has_value(), expectRelease);
    if (expectRelease) {
        QCOMPARE(result.release->version, version);
        QCOMPARE(result.release->notes, QStringLiteral("Исправления плеера"));
        QCOMPARE(result.release->pubDate, QStringLiteral("2026-12-01T10:00:00Z"));
        QCOMPARE(result.release->url, m_fixture.server.url(QLatin1String(ReleaseFixture::releasePath)));
    }
    // A plain-text endpoint is never even asked; an untrusted one never hears the request.
    const bool asked = scheme == QLatin1String("https") && trustTestCa;
    QCOMPARE(m_fixture.requestsFor(ReleaseFixture::manifestPath) - requestsBefore, asked ? 1 : 0);
    // Checking alone must never hand over, even when an update is found.
    QCOMPARE(log.launches, 0);
}

// The rows vary signature kind, key form and content length together, so each value of each column
// occurs at least once without running every combination.
void TestUpdater::installs_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QString>("keyForm");
    QTest::addColumn<bool>("contentLength");

    QTest::newRow("hashed signature, key as Base64 of its file") << false << "base64" << true;
    QTest::newRow("legacy signature, key file text") << true << "file" << true;
    QTest::newRow("hashed signature, key line only, no content length") << false << "line" << false;
}

void TestUpdater::installs()
{
    QFETCH(bool, legacy);
    QFETCH(QString, keyForm);
    QFETCH(bool, contentLength);

    const QByteArray keyFile = m_fixture.minisign.publicKeyFile(QStringLiteral("release"));
    // The setting is accepted in three forms: Base64 of the whole key file, the file's text, or
    // just its second line, which holds the key below the comment line.
    const QByteArray key = keyForm == QLatin1String("base64") ? keyFile.toBase64()
                           : keyForm == QLatin1String("file") ? keyFile
                                                              : keyFile.split('\n').at(1);
    HttpsResponse download;
    download.sendContentLength = contentLength;
    // The 384 KiB release goes out in 24 pieces of 16 KiB, so progress is reported for a body that
    // arrives in parts.
    download.chunkSize = 16 * 1024;
    m_fixture.offer(QStringLiteral("0.4.6"), m_fixture.signRelease(QStringLiteral("release"), legacy),
                    download);

    HandOverLog log;
    Updater updater(m_fixture.manifestTemplate(), key, QStringLiteral("0.4.5"),
                    m_fixture.certificates.caPath(), recordingHandOver(log));
    QStringList events;
    // Neither a real length nor the -1 for an unknown one, so a start signal that never came
    // cannot look like a valid announcement.
    qint64 announced = -2;
    qint64 received = 0;
    connect(&updater, &Updater::downloadStarted, this, [&](qint64 length) {
        events << QStringLiteral("Started");
        announced = length;
    });
    connect(&updater, &Updater::downloadProgress, this, [&](qint64 chunk) {
        // Successive progress signals collapse into one entry, because their number depends on how
        // the network delivers the data. Only the order of the phases is compared.
        if (events.constLast() != QLatin1String("Progress"))
            events << QStringLiteral("Progress");
        // Each signal carries the size of its own chunk, not a running total, so the sum must
        // equal the file size.
        received += chunk;
    });
    connect(&updater, &Updater::downloadFinished, this, [&] { events << QStringLiteral("Finished"); });

    const QString error = runRoad(updater);

    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(events, (QStringList{"Started", "Progress", "Finished"}));
    // Without a content length the updater announces -1.
    QCOMPARE(announced, contentLength ? m_fixture.release.size() : -1);
    QCOMPARE(received, m_fixture.release.size());

    // Handed over once, then the process was asked to end with 0.
    QCOMPARE(log.launches, 1);
    // The recording exit only notes the code, which is why the test is still running to look at
    // it.
    QCOMPARE(log.exits, QList<int>{0});
    QCOMPARE(log.program, QStringLiteral("/bin/sh"));
    // The list starts with -c, the script and the script's name at 0 to 2, so the installer is at
    // 3, its folder at 4 and the program to restart from 5 on.
    const QString installer = log.arguments.value(3);
    const QString folder = log.arguments.value(4);
    // The name comes from the last part of the release URL.
    QCOMPARE(QFileInfo(installer).fileName(), QStringLiteral("vokarin_0.4.6_amd64.deb"));
    QCOMPARE(QFileInfo(installer).absolutePath(), folder);
    QVERIFY2(folder.startsWith(QDir::tempPath() + QStringLiteral("/vokarin-update-")), qPrintable(folder));
    // "x y" must still be a single argument: the program's arguments travel as separate list
    // entries, so the space does not split them.
    QCOMPARE(log.arguments.mid(5), QStringList{programPath} + programArguments);
    QVERIFY(log.installerAtLaunch == m_fixture.release);
    // The installer runs after this process has gone: the file must outlive it,
    // and only its owner may touch it.
    QVERIFY(QFile::exists(installer));
    // The mask keeps just the read and write bits of group and others; none of them may be set.
    QCOMPARE(QFileInfo(folder).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

// The fault text is a switch that refused() interprets. The last column tells whether the release
// may be requested before the refusal: a malformed key or signature is noticed beforehand, a
// mismatch only once the file is there.
void TestUpdater::refused_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<bool>("downloaded");

    QTest::newRow("tampered file") << "tampered"
                                   << "the file's signature does not match" << true;
    QTest::newRow("tampered file, legacy signature") << "tampered-legacy"
                                                     << "the file's signature does not match" << true;
    QTest::newRow("signed by another key") << "other-key"
                                           << "another key" << true;
    QTest::newRow("edited trusted comment") << "trusted-comment"
                                            << "trusted comment" << true;
    QTest::newRow("truncated signature") << "truncated-signature"
                                         << "malformed signature" << false;
    QTest::newRow("malformed public key") << "malformed-key"
                                          << "malformed public key" << false;
    QTest::newRow("http template") << "http"
                                   << "https" << false;
    QTest::newRow("manifest without this platform") << "no-platform"
                                                    << "\"linux-x86_64\"" << false;
    // The announced length exposes the short body, so this fails as a download error.
    QTest::newRow("download cut in the middle") << "cut"
                                                << "download" << true;
    // With no length announced, the closed connection looks like a normal end, and only the
    // signature reveals the missing half.
    QTest::newRow("download cut, no content length") << "cut-no-length"
                                                     << "the file's signature does not match" << true;
}

void TestUpdater::refused()
{
    QFETCH(QString, fault);
    QFETCH(QString, errorPart);
    QFETCH(bool, downloaded);

    // Signs the intact file on disk. The tampered rows alter just the copy the server sends, so
    // the signature itself stays genuine.
    QByteArray signature =
        m_fixture.signRelease(QStringLiteral("release"), fault == QLatin1String("tampered-legacy"));
    QByteArray key = m_fixture.keySetting();
    QString scheme = QStringLiteral("https");
    HttpsResponse download;
    download.body = m_fixture.release;

    if (fault.startsWith(QLatin1String("tampered"))) {
        // Flips one bit in the middle, at byte 196608 of 393216. The size stays the same, so only
        // the signature can tell.
        download.body[download.body.size() / 2] =
            static_cast<char>(download.body.at(download.body.size() / 2) ^ 0x01);
    } else if (fault == QLatin1String("other-key")) {
        signature = m_fixture.signRelease(QStringLiteral("other"));
    } else if (fault == QLatin1String("trusted-comment")) {
        // The file's own signature remains valid; minisign covers the trusted comment with a
        // second signature, which no longer fits. Were the text not found, nothing would change
        // and the row would fail by installing.
        signature.replace("trusted comment: vokarin test release", "trusted comment: vokarin test release 2");
    } else if (fault == QLatin1String("truncated-signature")) {
        signature.truncate(signature.size() / 2);
    } else if (fault == QLatin1String("malformed-key")) {
        QByteArray file = m_fixture.minisign.publicKeyFile(QStringLiteral("release"));
        file.chop(6); // the key line loses its last bytes
        // The outer Base64 is well formed again, so the damage lies in the key inside it.
        key = file.toBase64();
    } else if (fault == QLatin1String("http")) {
        scheme = QStringLiteral("http");
    } else if (fault.startsWith(QLatin1String("cut"))) {
        // Half the release, twelve chunks of 16 KiB.
        download.cutAfter = download.body.size() / 2;
        download.sendContentLength = fault == QLatin1String("cut");
        download.chunkSize = 16 * 1024;
    }
    // The body is already filled in, so offer() keeps the altered bytes instead of putting the
    // intact release in their place.
    m_fixture.offer(QStringLiteral("0.4.6"), signature, download);
    // Must follow offer(), which would otherwise overwrite this manifest with one for the right
    // platform.
    if (fault == QLatin1String("no-platform")) {
        m_fixture.server.setResponse(
            QLatin1String(ReleaseFixture::manifestPath),
            HttpsResponse{200, m_fixture.manifest(QStringLiteral("0.4.6"), signature,
                                                  QStringLiteral("windows-x86_64"))});
    }
    const int downloadsBefore = m_fixture.requestsFor(ReleaseFixture::releasePath);

    HandOverLog log;
    Updater updater(m_fixture.manifestTemplate(scheme), key, QStringLiteral("0.4.5"),
                    m_fixture.certificates.caPath(), recordingHandOver(log));
    const QString error = runRoad(updater);

    // Also catches an unexpected success: an empty error contains none of the expected parts, and
    // neither does "no update".
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    QCOMPARE(m_fixture.requestsFor(ReleaseFixture::releasePath) - downloadsBefore, downloaded ? 1 : 0);
    // Nothing was started, the process goes on, and the download is gone.
    QCOMPARE(log.launches, 0);
    QCOMPARE(log.exits, QList<int>{});
    // init() emptied the place before this row, so a folder found here could only come from this
    // refusal.
    QCOMPARE(downloadFolders(), QStringList{});
}

// Creates a QCoreApplication, which supplies the event loop the coroutines need without requiring
// a display.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
