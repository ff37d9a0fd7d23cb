/*
 * Prepares what the server hands out: a folder of generated video, and keys with signed release
 * files. The media side runs in the background: start() settles the state at once or launches the
 * script, and finish() later sets the outcome and answers the callbacks that whenReady() queued.
 * The key side blocks its caller: ensure() runs the key script and has to come before the methods
 * that read keys from the same folder. release() writes and signs one file per version and keeps
 * the result in the table that releaseFile() searches.
 */
#include "assets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace standin {

MediaStore::MediaStore(QString dir, int durationSeconds, bool generate, QString script, QObject *parent)
    : QObject(parent)
    , m_dir(std::move(dir))
    , m_duration(durationSeconds)
    , m_generate(generate)
    , m_script(std::move(script))
{
}

// All three files must be there. The same test decides whether start() can skip generation and
// whether a finished run really succeeded.
bool MediaStore::isComplete(const QString &dir)
{
    return QFileInfo::exists(dir + QStringLiteral("/complete")) &&
           QFileInfo::exists(dir + QStringLiteral("/hls/master.m3u8")) &&
           QFileInfo::exists(dir + QStringLiteral("/video.mp4"));
}

void MediaStore::start()
{
    if (isComplete(m_dir)) {
        m_state = State::Ready;
        return;
    }
    if (!m_generate) {
        m_state = State::Missing;
        return;
    }
    // Set before the process starts, so that requests arriving from now on are queued by
    // whenReady().
    m_state = State::Generating;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_process = new QProcess(this);
    // Its own process group, so that ending the stand-in ends ffmpeg too.
    m_process->setChildProcessModifier([] { ::setsid(); });
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // A zero exit code is not enough; the expected files must exist as well.
        const bool ok = status == QProcess::NormalExit && code == 0 && isComplete(m_dir);
        if (!ok)
            m_error = QStringLiteral("make-media.sh ended with code %1").arg(code);
        std::fprintf(stderr, "vokarin-standin: media %s in %.1f s (%s)\n",
                     ok ? "generated" : "generation FAILED",
                     double(QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000.0, qPrintable(m_dir));
        finish(ok);
    });
    // A process that fails to start never emits finished, so the waiting callbacks are answered
    // here. Other errors, such as a crash, are followed by finished, and handling them here too
    // would call finish() twice.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_error = QStringLiteral("cannot run ") + m_script;
            std::fprintf(stderr, "vokarin-standin: %s\n", qPrintable(m_error));
            finish(false);
        }
    });
    std::fprintf(stderr, "vokarin-standin: generating media into %s (first start only)\n", qPrintable(m_dir));
    m_process->start(QStringLiteral("bash"), {m_script, QStringLiteral("--out"), m_dir,
                                              QStringLiteral("--duration"), QString::number(m_duration)});
}

MediaStore::~MediaStore()
{
    // The negative process id below signals the whole group that setsid created, so the programs
    // started by the script end with it. Disconnecting first keeps the handlers from running on an
    // object that is being destroyed.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this); // a stop is no failure to report
        std::fprintf(stderr, "vokarin-standin: media generation stopped; the next start begins again\n");
        ::kill(-pid_t(m_process->processId()), SIGTERM);
        m_process->waitForFinished(3000);
    }
}

void MediaStore::finish(bool ok)
{
    // The state changes before the callbacks run, so one that calls whenReady() again is answered
    // at once. Moving the list out first keeps the loop valid whatever the callbacks do.
    m_state = ok ? State::Ready : State::Failed;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &callback : waiting)
        callback(ok);
}

// The callback may run before this returns, so callers must be ready for that. Before start() the
// state is Missing and the answer is false.
void MediaStore::whenReady(std::function<void(bool)> callback)
{
    if (m_state == State::Generating)
        m_waiting.append(std::move(callback));
    else
        callback(m_state == State::Ready);
}

QJsonObject MediaStore::toJson() const
{
    // Indexed by the value of State, so the order must match the enum: Generating is 1 and gives
    // "generating".
    static const char *names[] = {"ready", "generating", "missing", "failed"};
    QJsonObject json{{"state", names[int(m_state)]}, {"dir", m_dir}, {"waiting", int(m_waiting.size())}};
    if (!m_error.isEmpty())
        json["error"] = m_error;
    return json;
}

UpdateKeys::UpdateKeys(QString dir, QString script)
    : m_dir(std::move(dir))
    , m_script(std::move(script))
{
}

bool UpdateKeys::ensure(QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {m_script, QStringLiteral("--out"), m_dir});
    // Closes the script's input, so a prompt reads end of file instead of waiting until the 60
    // seconds run out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error =
            QStringLiteral("make-keys.sh failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// Failure shows only in the error text: the default configuration comes back either way, and the
// text is left untouched on success, so it should be empty before the call.
QSslConfiguration UpdateKeys::tlsConfiguration(QString *error) const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const auto chain = QSslCertificate::fromPath(m_dir + QStringLiteral("/server.pem"), QSsl::Pem);
    QFile keyFile(m_dir + QStringLiteral("/server.key"));
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read server.pem / server.key in ") + m_dir;
        return conf;
    }
    const QByteArray pem = keyFile.readAll();
    // QSslKey has to be told the algorithm, so the key is tried as EC first and then as RSA.
    QSslKey key(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("cannot read the key server.key");
        return conf;
    }
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    return conf;
}

// Encodes the whole key file, not just its key line; an unreadable file gives an empty result.
QByteArray UpdateKeys::publicKeyBase64() const
{
    QFile file(publicKeyFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toBase64() : QByteArray();
}

QByteArray UpdateKeys::sign(const QString &file, const QString &comment, QString *error) const
{
    const QString signature = file + QStringLiteral(".minisig");
    // Removes an earlier signature, so that the file read below can only come from this run.
    QFile::remove(signature);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("minisign"),
                  {QStringLiteral("-S"), QStringLiteral("-s"), m_dir + QStringLiteral("/minisign.key"),
                   QStringLiteral("-m"), file, QStringLiteral("-x"), signature, QStringLiteral("-t"),
                   comment});
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QStringLiteral("minisign failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return {};
    }
    QFile sig(signature);
    if (!sig.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no signature written");
        return {};
    }
    // The entire signature file is encoded, comments included. An empty result is how callers
    // recognise failure.
    return sig.readAll().toBase64();
}

std::optional<UpdateKeys::Release> UpdateKeys::release(const QString &version, QString *error)
{
    if (auto it = m_releases.constFind(version); it != m_releases.cend())
        return *it;
    const QString folder = m_dir + QStringLiteral("/releases");
    QDir().mkpath(folder);
    Release r;
    r.fileName = QStringLiteral("vokarin-%1-linux-x86_64.run").arg(version);
    r.path = folder + QLatin1Char('/') + r.fileName;

    // A harmless "installer": prints its arguments and, when asked, writes
    // them to a file so that a test can see the hand-over. Padded to 256 KiB
    // so that a download reports several chunks.
    QByteArray content =
        QStringLiteral("#!/bin/sh\n"
                       "# vokarin stand-in release %1 (linux-x86_64): installs nothing.\n"
                       "echo \"vokarin stand-in release %1: $*\"\n"
                       "if [ -n \"$VOKARIN_INSTALL_MARKER\" ]; then printf '%s\\n' \"%1\" \"$@\" > "
                       "\"$VOKARIN_INSTALL_MARKER\"; fi\n"
                       "exit 0\n")
            .arg(version)
            .toUtf8();
    // A fixed start value makes the padding the same in each run, so a version always gives the
    // same bytes.
    quint32 x = 2463534242u;
    // Each line adds 2 + 76 + 1 = 79 bytes, so the file ends at 256 KiB or at most 78 bytes above
    // it. The # keeps the padding a shell comment.
    while (content.size() < 256 * 1024) {
        QByteArray line = "# ";
        for (int i = 0; i < 76; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            line += char('a' + x % 26);
        }
        content += line + '\n';
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves no half-written
    // release. Signing has to follow, as minisign reads the file from disk.
    QSaveFile out(r.path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        *error = QStringLiteral("cannot write ") + r.path;
        return std::nullopt;
    }
    QFile::setPermissions(r.path, QFile::permissions(r.path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    r.size = content.size();
    r.signatureBase64 = sign(r.path, QStringLiteral("vokarin %1 linux-x86_64").arg(version), error);
    // Returns before the table is filled, so the next request for this version tries again.
    if (r.signatureBase64.isEmpty())
        return std::nullopt;

    const QString other = folder + QStringLiteral("/tampered-") + r.fileName;
    QFile tampered(other);
    if (tampered.open(QIODevice::WriteOnly)) {
        QByteArray changed = content;
        // The last byte is the newline, so this changes the final padding letter: "a" becomes "b"
        // and any other letter becomes "a". The length stays the same but the content always
        // differs.
        changed[changed.size() - 2] = changed[changed.size() - 2] == 'a' ? 'b' : 'a';
        tampered.write(changed);
        tampered.close();
        r.badSignatureBase64 = sign(other, QStringLiteral("vokarin %1 linux-x86_64").arg(version), error);
        // Only the signature is kept; the altered copy and its signature file are deleted.
        QFile::remove(other);
        QFile::remove(other + QStringLiteral(".minisig"));
    }
    m_releases.insert(version, r);
    return r;
}

std::optional<UpdateKeys::Release> UpdateKeys::releaseFile(const QString &fileName) const
{
    // The table is keyed by version, so a file name needs a search through its entries.
    for (const auto &r : m_releases) {
        if (r.fileName == fileName)
            return r;
    }
    return std::nullopt;
}

} // namespace standin
