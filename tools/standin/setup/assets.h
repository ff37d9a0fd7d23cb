#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class QProcess;

namespace standin {

// The generated media (make-media.sh), cached outside the repository. When
// the folder lacks them the stand-in generates them in the background at
// start; video requests that arrive meanwhile wait until they are there.
class MediaStore : public QObject {
    Q_OBJECT
public:
    enum class State { Ready, Generating, Missing, Failed };

    MediaStore(QString dir, int durationSeconds, bool generate, QString script, QObject *parent = nullptr);
    ~MediaStore() override; // stops a generation still running (ffmpeg included)

    void start();
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const QString &dir() const { return m_dir; }
    // Calls back at once when ready (true) or failed/missing (false), else when generation ends.
    void whenReady(std::function<void(bool)> callback);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static bool isComplete(const QString &dir);

private:
    void finish(bool ok);

    QString m_dir;
    int m_duration;
    bool m_generate;
    QString m_script;
    State m_state = State::Missing;
    QProcess *m_process = nullptr;
    QList<std::function<void(bool)>> m_waiting;
    qint64 m_startedMs = 0;
    QString m_error;
};

// The update host's keys (make-keys.sh) and the signed release files.
class UpdateKeys {
public:
    UpdateKeys(QString dir, QString script);

    bool ensure(QString *error);
    [[nodiscard]] QSslConfiguration tlsConfiguration(QString *error) const;
    [[nodiscard]] const QString &dir() const { return m_dir; }
    [[nodiscard]] QString caFile() const { return m_dir + QStringLiteral("/ca.pem"); }
    [[nodiscard]] QString publicKeyFile() const { return m_dir + QStringLiteral("/minisign.pub"); }
    [[nodiscard]] QByteArray publicKeyBase64() const;

    struct Release {
        QString fileName;
        QString path;
        QByteArray signatureBase64;    // of the minisign signature file of that file
        QByteArray badSignatureBase64; // a valid signature of other bytes
        qint64 size = 0;
    };
    // Writes and signs the release file of a version on first use.
    std::optional<Release> release(const QString &version, QString *error);
    // A release file by name, when it was made in this run.
    [[nodiscard]] std::optional<Release> releaseFile(const QString &fileName) const;

private:
    QByteArray sign(const QString &file, const QString &comment, QString *error) const;

    QString m_dir;
    QString m_script;
    QHash<QString, Release> m_releases; // version -> release
};

} // namespace standin
