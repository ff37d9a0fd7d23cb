#pragma once

#include "services/updater/handover.h"
#include "services/updater/manifest.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace vokarin {

/// The outcome of an update check: a newer release, nothing, or the error.
struct UpdateCheck {
    std::optional<ReleaseManifest> release;
    QString error;
};

/// Finds, downloads, verifies and installs newer releases of the program from
/// a signed release manifest.
class Updater : public QObject {
    Q_OBJECT
public:
    /// `manifestUrlTemplate` may hold "{{target}}", "{{arch}}" and
    /// "{{current_version}}"; `publicKey` is the minisign public key (see
    /// MinisignPublicKey::parse); `extraCaPath`, when not empty, names a PEM
    /// file of certificate authorities trusted besides the system's.
    Updater(QString manifestUrlTemplate, QByteArray publicKey, QString currentVersion, QString extraCaPath,
            HandOver handOver, QObject *parent = nullptr);

    /// "{os}-{arch}" of the running build, the key of the manifest's platforms.
    [[nodiscard]] static QString platformKey();
    /// The processor architecture as manifests name it ("x86_64", "aarch64").
    [[nodiscard]] static QString updateArch();

    /// The manifest address with the template's variables filled in.
    [[nodiscard]] QUrl manifestUrl() const;

    /// Fetches the manifest; a release is returned only when it is newer than
    /// the running version.
    [[nodiscard]] QCoro::Task<UpdateCheck> check();

    /// Downloads `release` into a private folder, verifies its signature and
    /// hands it to the installer, which ends the process. Returns the error
    /// when anything fails (then nothing was started and the folder is gone),
    /// or an empty text once the hand-over has been made.
    [[nodiscard]] QCoro::Task<QString> downloadAndInstall(ReleaseManifest release);

Q_SIGNALS:
    /// The download's response arrived; `contentLength` is -1 when the server
    /// did not say.
    void downloadStarted(qint64 contentLength);
    /// A chunk of `chunkLength` bytes was received and stored.
    void downloadProgress(qint64 chunkLength);
    void downloadFinished();

private:
    [[nodiscard]] QNetworkRequest request(const QUrl &url);
    /// Made on the first request: reading the system's certificates loads
    /// the TLS library, which the start of the program need not wait for.
    [[nodiscard]] const QSslConfiguration &ssl();

    QString m_manifestUrlTemplate;
    QByteArray m_publicKey;
    QString m_currentVersion;
    HandOver m_handOver;
    QString m_extraCaPath;
    std::optional<QSslConfiguration> m_ssl;
    QNetworkAccessManager m_network;
};

} // namespace vokarin
