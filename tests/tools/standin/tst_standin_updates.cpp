// Contract of the update host: the manifest over HTTPS with the
// test authority, a release file whose minisign signature verifies with the
// test public key, and the switches tests use (version, bad signature,
// missing platform).
#include "standinprocess.h"

#include <QProcess>
#include <QSslSocket>
#include <QtTest>

using namespace standintest;

class TestStandinUpdates : public QObject {
    Q_OBJECT
    Standin s;

    QString manifestUrl() const { return s.tlsBase() + "/pcapp/linux/x86_64/manifest.json"; }

    // minisign -V on the downloaded bytes with the decoded signature file.
    bool verifies(const QByteArray &file, const QByteArray &signatureBase64)
    {
        // Removed with its contents when the function returns, so both files live just long enough
        // for minisign to read them.
        QTemporaryDir dir;
        QFile f(dir.path() + "/release");
        QFile sig(dir.path() + "/release.minisig");
        if (!f.open(QIODevice::WriteOnly) || !sig.open(QIODevice::WriteOnly))
            return false;
        f.write(file);
        // Closing writes out QFile's buffer; minisign is another process and would otherwise find
        // a short or empty file.
        f.close();
        // The manifest carries the whole signature file as base64 text, comment lines included, so
        // decoding gives the file that -x expects.
        sig.write(QByteArray::fromBase64(signatureBase64));
        sig.close();
        QProcess minisign;
        minisign.start("minisign", {"-V", "-q", "-p", s.dataDir() + "/keys/minisign.pub", "-m", f.fileName(),
                                    "-x", sig.fileName()});
        // True needs all three: an end within 10 seconds, no crash, and exit code 0. A minisign
        // that cannot be started gives false as well.
        return minisign.waitForFinished(10000) && minisign.exitStatus() == QProcess::NormalExit &&
               minisign.exitCode() == 0;
    }

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    // Runs before each test function; the tests below set versions and faults without undoing
    // them.
    void init() { s.reset(); }

    void keysAreWhereTheReportSays()
    {
        const QString keys = s.dataDir() + "/keys";
        for (const char *name : {"ca.pem", "server.pem", "minisign.pub", "minisign.pub.b64"})
            QVERIFY2(QFile::exists(keys + "/" + name), name);
        QFile b64(keys + "/minisign.pub.b64");
        QVERIFY(b64.open(QIODevice::ReadOnly));
        const QByteArray value = b64.readAll();
        // 152 base64 characters hold at most 114 bytes. The count covers the whole file, so even a
        // trailing newline would fail here.
        QCOMPARE(value.size(), 152);
        QVERIFY(QByteArray::fromBase64(value).startsWith("untrusted comment: minisign public key"));
    }

    void manifestOverTlsWithTheTestAuthority()
    {
        const Reply r = s.get(manifestUrl());
        QCOMPARE(r.status, 200);
        const QJsonObject manifest = r.object();
        QCOMPARE(manifest.value("version").toString(), QStringLiteral("0.4.5")); // by default: nothing newer
        QVERIFY(manifest.value("notes").isString());
        QVERIFY(manifest.value("pub_date").isString());
        const QJsonObject platforms = manifest.value("platforms").toObject();
        QVERIFY(platforms.contains("linux-x86_64"));
        QVERIFY(platforms.contains("windows-x86_64"));
        const QJsonObject entry = platforms.value("linux-x86_64").toObject();
        // The added slash ends the port number: a base on port 4430 must not match a url on port
        // 44301.
        QVERIFY(entry.value("url").toString().startsWith(s.tlsBase() + "/"));
        QVERIFY(!entry.value("signature").toString().isEmpty());
    }

    void untrustedClientIsRefused()
    {
        QNetworkAccessManager fresh; // no connection kept from the trusted requests
        QNetworkRequest request{QUrl(manifestUrl())};
        QNetworkReply *reply = fresh.get(request); // system authorities only
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        // The exact error matters: a refused connection or a timeout would also fail the request,
        // but would say nothing about the certificate.
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        reply->deleteLater();
        // And the update host speaks TLS only.
        QVERIFY(
            s.request("GET",
                      QStringLiteral("http://127.0.0.1:%1/pcapp/linux/x86_64/manifest.json").arg(s.tlsPort()),
                      {}, {}, 5000)
                .status != 200);
    }

    void newerReleaseIsSignedWithTheTestKey()
    {
        s.control("POST", "update", {{"version", "0.5.0"}, {"notes", "Новое"}});
        const QJsonObject manifest = s.get(manifestUrl()).object();
        QCOMPARE(manifest.value("version").toString(), QStringLiteral("0.5.0"));
        QCOMPARE(manifest.value("notes").toString(), QStringLiteral("Новое"));
        const QJsonObject entry = manifest.value("platforms").toObject().value("linux-x86_64").toObject();
        const Reply file = s.get(entry.value("url").toString());
        QCOMPARE(file.status, 200);
        // At least 262144 bytes, so the download is more than a token few lines of script.
        QVERIFY(file.body.size() >= 256 * 1024);
        QVERIFY(file.body.startsWith("#!/bin/sh"));
        QVERIFY(file.body.contains("0.5.0"));
        QCOMPARE(file.header("content-length").toLongLong(), file.body.size());
        const QByteArray signature = entry.value("signature").toString().toLatin1();
        QVERIFY(QByteArray::fromBase64(signature).contains("trusted comment: vokarin 0.5.0"));
        QVERIFY(verifies(file.body, signature));
        // The counterpart of the check above: one byte more and the same signature must no longer
        // hold.
        QVERIFY(!verifies(file.body + "x", signature));
    }

    void badSignatureSwitch()
    {
        s.control("POST", "update", {{"version", "0.5.1"}, {"badSignature", true}});
        const QJsonObject entry =
            s.get(manifestUrl()).object().value("platforms").toObject().value("linux-x86_64").toObject();
        const Reply file = s.get(entry.value("url").toString());
        // The file itself is still served normally; only the verification below may fail.
        QCOMPARE(file.status, 200);
        QVERIFY(!verifies(file.body, entry.value("signature").toString().toLatin1()));
    }

    void missingPlatformSwitch()
    {
        s.control("POST", "update", {{"version", "0.6.0"}, {"omitPlatform", true}});
        const QJsonObject platforms = s.get(manifestUrl()).object().value("platforms").toObject();
        QVERIFY(!platforms.contains("linux-x86_64"));
        QVERIFY(!platforms.contains("windows-x86_64"));
        // Other platforms stay listed, so a client meets a filled manifest without its own entry,
        // not an empty one.
        QVERIFY(!platforms.isEmpty());
        QCOMPARE(
            s.control("POST", "update", {{"version", "not-a-version"}}).object().value("statusCode").toInt(),
            400);
    }

    void manifestFaults()
    {
        // With times at 1 the fault is used up by the first request: the first get sees 500, the
        // second 200.
        s.control("POST", "faults", {{"pathPrefix", "/pcapp/"}, {"status", 500}, {"times", 1}});
        QCOMPARE(s.get(manifestUrl()).status, 500);
        QCOMPARE(s.get(manifestUrl()).status, 200);
        QCOMPARE(s.log("/pcapp/linux").last().toObject().value("scheme").toString(), QStringLiteral("https"));
    }

    void updateVersionOption()
    {
        // The option is read from the command line, so it takes a process of its own; the shared
        // one is already running.
        Standin other;
        QVERIFY2(other.start({"--update-version", "9.9.9"}), qPrintable(other.output()));
        QCOMPARE(other.get(other.tlsBase() + "/pcapp/linux/x86_64/manifest.json")
                     .object()
                     .value("version")
                     .toString(),
                 QStringLiteral("9.9.9"));
    }
};

QTEST_GUILESS_MAIN(TestStandinUpdates)
#include "tst_standin_updates.moc"
