/*
 * Asks a manifest for a newer release, then downloads that release, checks its minisign signature
 * and hands the stored file to the installer. The two halves are coroutines that report failure as
 * a text: `check` yields a release which the caller may pass to `downloadAndInstall`, and no other
 * state ties them. Both build their requests through `request`, so they share one TLS
 * configuration and one timeout. The download sits in a temporary folder that is deleted on each
 * early return and kept only for the hand-over.
 */
#include "services/updater/updater.h"

#include "services/updater/installcommand.h"
#include "services/updater/minisign.h"
#include "services/updater/semver.h"
#include "services/updater/updaterlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>

Q_LOGGING_CATEGORY(lcUpdater, "vokarin.updater", QtInfoMsg)

namespace vokarin {

namespace {

// A stalled connection fails instead of holding the update screen forever.
constexpr int transferTimeoutMs = 60'000;

// The download's name inside the private folder: the last path segment of its
// address (the installer type hangs on its suffix), reduced to plain characters.
QString releaseFileName(const QUrl &url)
{
    // `path()` is already percent-decoded, so "/dl/App%20Setup.exe" comes in with a blank and ends
    // as "App_Setup.exe".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QFileInfo(url.path()).fileName().replace(unsafe, QStringLiteral("_"));
    // A leading dash could be read as an option on a command line, and ".." would name the parent
    // folder; ".." loses both dots here and falls back to "release".
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("release") : name;
}

// The coroutines can resume from inside the reply's own finished signal, where Qt forbids deleting
// the sender directly, so deletion waits for the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace

Updater::Updater(QString manifestUrlTemplate, QByteArray publicKey, QString currentVersion,
                 QString extraCaPath, HandOver handOver, QObject *parent)
    : QObject(parent)
    , m_manifestUrlTemplate(std::move(manifestUrlTemplate))
    , m_publicKey(std::move(publicKey))
    , m_currentVersion(std::move(currentVersion))
    , m_handOver(std::move(handOver))
    , m_extraCaPath(std::move(extraCaPath))
{
}

const QSslConfiguration &Updater::ssl()
{
    if (m_ssl)
        return *m_ssl;
    m_ssl = QSslConfiguration::defaultConfiguration();
    // The extra authorities are added to the default ones and do not replace them. A file that
    // yields none is only logged, and requests go on with the defaults.
    if (!m_extraCaPath.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_extraCaPath, QSsl::Pem);
        if (extra.isEmpty())
            qCWarning(lcUpdater) << "no certificate authority read from" << m_extraCaPath;
        m_ssl->addCaCertificates(extra);
    }
    return *m_ssl;
}

QString Updater::updateArch()
{
    // Qt and the manifest name some processors differently: "arm64" becomes "aarch64" and "i386"
    // becomes "i686", while "x86_64" passes through unchanged.
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("i686");
    return arch;
}

QString Updater::platformKey()
{
    return updateTarget() + QLatin1Char('-') + updateArch();
}

QUrl Updater::manifestUrl() const
{
    QString url = m_manifestUrlTemplate;
    // The version goes in last, so its text is never searched for the other two variables.
    url.replace(QLatin1String("{{target}}"), updateTarget())
        .replace(QLatin1String("{{arch}}"), updateArch())
        .replace(QLatin1String("{{current_version}}"), m_currentVersion);
    return QUrl(url);
}

QNetworkRequest Updater::request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl());
    // Qt counts this timeout from the last bytes moved, so a slow download that keeps moving is
    // not cut off.
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

QCoro::Task<UpdateCheck> Updater::check()
{
    const QUrl url = manifestUrl();
    // The manifest decides what gets installed: only a TLS endpoint may say so.
    if (url.scheme() != QLatin1String("https"))
        co_return UpdateCheck{std::nullopt,
                              QStringLiteral("the update endpoint must use https: %1").arg(url.toString())};

    // Parsed before the request: without a valid running version there is nothing to compare the
    // offer with.
    const auto current = SemanticVersion::parse(m_currentVersion);
    if (!current)
        co_return UpdateCheck{
            std::nullopt,
            QStringLiteral("the running version \"%1\" is not a semantic version").arg(m_currentVersion)};

    const ReplyPtr reply(m_network.get(request(url)));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        co_return UpdateCheck{
            std::nullopt,
            QStringLiteral("could not fetch the update manifest: %1").arg(reply->errorString())};

    QString error;
    auto release = ReleaseManifest::parse(reply->readAll(), platformKey(), &error);
    if (!release)
        co_return UpdateCheck{std::nullopt, error};
    const auto offered = SemanticVersion::parse(release->version);
    if (!offered)
        co_return UpdateCheck{std::nullopt,
                              QStringLiteral("the update manifest's version \"%1\" is not a semantic version")
                                  .arg(release->version)};
    // An equal or older offer is no error: both fields stay empty, which tells the caller there is
    // nothing to do. Running 1.4.0 and offered 1.4.0 ends here; 1.4.1 goes on.
    if (!(*offered > *current))
        co_return UpdateCheck{};
    co_return UpdateCheck{std::move(release), {}};
}

// `release` is taken by value because the coroutine reads it again after suspending, when the
// caller's object may be gone.
QCoro::Task<QString> Updater::downloadAndInstall(ReleaseManifest release)
{
    // Without a usable key and signature nothing could ever be installed:
    // refuse before spending the download.
    QString error;
    const auto key = MinisignPublicKey::parse(m_publicKey, &error);
    if (!key)
        co_return error;
    const auto signature = MinisignSignature::parse(release.signature, &error);
    if (!signature)
        co_return error;

    // Readable by this user only, and removed with everything in it unless the
    // installer takes it over.
    auto folder =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vokarin-update-XXXXXX")));
    if (!folder->isValid())
        co_return QStringLiteral("cannot create a folder for the download: %1").arg(folder->errorString());
    const QString path = folder->filePath(releaseFileName(release.url));
    // Declared after `folder`, so an early return closes the file before the folder is removed;
    // Windows would not delete a file still open.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return QStringLiteral("cannot create the download file: %1").arg(file.errorString());

    QNetworkRequest req = request(release.url);
    // Stored bytes must be the signed bytes: no transfer encoding to undo.
    req.setRawHeader("Accept-Encoding", "identity");
    const ReplyPtr reply(m_network.get(req));

    // `start` may be called repeatedly but announces the download once: on the first stored chunk,
    // or after the transfer when the body was empty. Listeners thus get downloadStarted ahead of
    // any progress.
    bool started = false;
    qint64 received = 0;
    QString writeError;
    const auto start = [&] {
        if (started)
            return;
        started = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        Q_EMIT downloadStarted(length.isValid() ? length.toLongLong() : -1);
    };
    // The handler uses this coroutine's locals by reference; they stay valid while it is
    // suspended, but not after it returns.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, this, [&] {
        if (!writeError.isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        start();
        if (file.write(chunk) != chunk.size()) {
            // Set before the abort, because aborting finishes the reply and wakes the wait below.
            // That code tests this text first, so the disk error is reported and not the cancelled
            // transfer.
            writeError = QStringLiteral("cannot write the download: %1").arg(file.errorString());
            reply->abort();
            return;
        }
        received += chunk.size();
        Q_EMIT downloadProgress(chunk.size());
    });
    co_await qCoro(reply.get()).waitForFinished();
    // The reply outlives this coroutine until its deferred deletion, so the handler must be cut
    // off before the locals it refers to are gone.
    reply->disconnect(this);

    if (!writeError.isEmpty())
        co_return writeError;
    if (reply->error() != QNetworkReply::NoError)
        co_return QStringLiteral("download failed: %1").arg(reply->errorString());
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Catches a body that ended early, such as 900 of 1000 announced bytes. Without an announced
    // length the test is skipped and the signature check decides.
    if (length.isValid() && length.toLongLong() != received)
        co_return QStringLiteral("download incomplete: %1 of %2 bytes")
            .arg(received)
            .arg(length.toLongLong());
    // QFile buffers its writes, so a full disk may show only here. The bytes must also be out
    // before the verifier opens the file by its path.
    if (!file.flush())
        co_return QStringLiteral("cannot write the download: %1").arg(file.errorString());
    file.close();
    start();
    Q_EMIT downloadFinished();

    // A future of its own: g++ 12 mishandles temporaries inside a co_await operand.
    QFuture<QString> verifying = QtConcurrent::run(verifyMinisignFile, path, *signature, *key);
    // Verification runs on a pool thread, so reading a large file does not freeze the interface.
    // An empty text means accepted; anything else is the reason, and returning it leaves the
    // folder to be deleted.
    const QString refusal = co_await verifying;
    if (!refusal.isEmpty())
        co_return QStringLiteral("the update was refused: %1").arg(refusal);

    // From here the file must survive the end of this coroutine, so automatic removal is switched
    // off before the installer gets the path.
    folder->setAutoRemove(false);
    m_handOver.run(path, folder->path());
    co_return QString();
}

} // namespace vokarin
