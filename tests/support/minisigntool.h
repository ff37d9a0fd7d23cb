#pragma once

// Keys and signatures made by the real minisign command line, for tests.
// Header-only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace vokarin::test {

class MinisignTool {
public:
    /// Keys are kept in `folder`, which must exist.
    explicit MinisignTool(QString folder)
        : m_folder(std::move(folder))
    {
    }

    /// Makes the key pair `name` without a password. Empty on success.
    [[nodiscard]] QString generate(const QString &name) const
    {
        return run({QStringLiteral("-G"), QStringLiteral("-p"), publicKeyPath(name), QStringLiteral("-s"),
                    secretKeyPath(name), QStringLiteral("-W")});
    }

    /// The public-key file's text ("untrusted comment: …" and the key line).
    [[nodiscard]] QByteArray publicKeyFile(const QString &name) const { return read(publicKeyPath(name)); }

    /// The signature file's text for `file`, or an empty array on failure.
    /// `legacy` signs the file itself ("Ed") instead of its hash ("ED").
    [[nodiscard]] QByteArray
    sign(const QString &name, const QString &file, bool legacy = false,
         const QString &trustedComment = QStringLiteral("vokarin test release")) const
    {
        const QString sig = file + QStringLiteral(".minisig");
        QFile::remove(sig);
        QStringList args{QStringLiteral("-S"),
                         QStringLiteral("-s"),
                         secretKeyPath(name),
                         QStringLiteral("-m"),
                         file,
                         QStringLiteral("-x"),
                         sig,
                         QStringLiteral("-t"),
                         trustedComment};
        if (legacy)
            args << QStringLiteral("-l");
        if (!run(args).isEmpty())
            return {};
        return read(sig);
    }

private:
    [[nodiscard]] QString publicKeyPath(const QString &name) const
    {
        return QDir(m_folder).filePath(name + ".pub");
    }
    [[nodiscard]] QString secretKeyPath(const QString &name) const
    {
        return QDir(m_folder).filePath(name + ".key");
    }

    [[nodiscard]] static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    [[nodiscard]] static QString run(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("minisign"), args);
        p.closeWriteChannel();
        if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("minisign %1 failed: %2")
                .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
        return {};
    }

    QString m_folder;
};

} // namespace vokarin::test
