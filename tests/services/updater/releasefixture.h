#pragma once

// What every updater test needs: a loopback HTTPS update host with its own CA,
// minisign keys made by the real minisign, and a signed release file.

#include "httpsfixture.h"
#include "minisigntool.h"
#include "services/updater/handover.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace vokarin::test {

class ReleaseFixture {
    QTemporaryDir m_dir; // first: the minisign keys live in it

public:
    static constexpr const char *manifestPath = "/pcapp/linux/x86_64/manifest.json";
    static constexpr const char *releasePath = "/releases/vokarin_0.4.6_amd64.deb";

    /// Empty on success, otherwise what failed.
    [[nodiscard]] QString setUp()
    {
        if (QString e = certificates.create(); !e.isEmpty())
            return e;
        if (QString e = server.listen(certificates); !e.isEmpty())
            return e;
        if (QString e = minisign.generate(QStringLiteral("release")); !e.isEmpty())
            return e;
        if (QString e = minisign.generate(QStringLiteral("other")); !e.isEmpty())
            return e;
        // Big enough to arrive in many chunks, fixed so that failures repeat.
        QRandomGenerator random(451);
        release.resize(384 * 1024);
        for (char &c : release)
            c = static_cast<char>(random.bounded(256));
        releaseFile = m_dir.filePath(QStringLiteral("release.deb"));
        QFile f(releaseFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(release) != release.size())
            return QStringLiteral("cannot write the release file");
        return {};
    }

    [[nodiscard]] QString manifestTemplate(const QString &scheme = QStringLiteral("https")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/pcapp/{{target}}/{{arch}}/manifest.json")
            .arg(scheme)
            .arg(server.port());
    }

    /// The key as the build setting carries it: Base64 of the public-key file.
    [[nodiscard]] QByteArray keySetting(const QString &name = QStringLiteral("release")) const
    {
        return minisign.publicKeyFile(name).toBase64();
    }

    [[nodiscard]] QByteArray signRelease(const QString &key = QStringLiteral("release"),
                                         bool legacy = false) const
    {
        return minisign.sign(key, releaseFile, legacy);
    }

    [[nodiscard]] QByteArray manifest(const QString &version, const QByteArray &signatureFile,
                                      const QString &platform = QStringLiteral("linux-x86_64")) const
    {
        QJsonObject entry{{QStringLiteral("url"), server.url(QLatin1String(releasePath)).toString()},
                          {QStringLiteral("signature"), QString::fromLatin1(signatureFile.toBase64())}};
        QJsonObject root{{QStringLiteral("version"), version},
                         {QStringLiteral("notes"), QStringLiteral("Исправления плеера")},
                         {QStringLiteral("pub_date"), QStringLiteral("2026-12-01T10:00:00Z")},
                         {QStringLiteral("platforms"), QJsonObject{{platform, entry}}}};
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }

    /// Serves a manifest offering `version` of the release signed by `signatureFile`.
    void offer(const QString &version, const QByteArray &signatureFile, HttpsResponse download = {})
    {
        server.setResponse(QLatin1String(manifestPath), HttpsResponse{200, manifest(version, signatureFile)});
        if (download.body.isEmpty())
            download.body = release;
        server.setResponse(QLatin1String(releasePath), download);
    }

    [[nodiscard]] int requestsFor(const char *path) const
    {
        return static_cast<int>(server.requests().count(QLatin1String(path)));
    }

    TestCertificates certificates;
    HttpsServer server;
    MinisignTool minisign{m_dir.path()};
    QByteArray release;
    QString releaseFile;
};

inline const QString programPath = QStringLiteral("/opt/vokarin/bin/vokarin");
inline const QStringList programArguments{QStringLiteral("--flag"), QStringLiteral("x y")};

// What the hand-over did, instead of starting an installer and leaving.
struct HandOverLog {
    QString program;
    QStringList arguments;
    QByteArray installerAtLaunch; ///< the installer file's bytes when it was started
    int launches = 0;
    QList<int> exits;
};

inline HandOver recordingHandOver(HandOverLog &log)
{
    return HandOver(
        programPath, programArguments,
        [&log](const QString &program, const QStringList &arguments) {
            ++log.launches;
            log.program = program;
            log.arguments = arguments;
            // /bin/sh -c <script> <name> <installer> <folder> <program> <arguments…>
            QFile installer(arguments.value(3));
            if (installer.open(QIODevice::ReadOnly))
                log.installerAtLaunch = installer.readAll();
            return true;
        },
        [&log](int code) { log.exits << code; });
}

} // namespace vokarin::test
