#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

namespace vokarin::test {

/// A loopback HTTP server over one folder, with failures on demand: a status
/// for a path, or a connection dropped before any answer. Every request path
/// is logged, so tests can count what mpv and the engine fetched.
class MediaServer : public QObject {
    Q_OBJECT

public:
    explicit MediaServer(const QString &root, QObject *parent = nullptr);

    [[nodiscard]] bool start();
    [[nodiscard]] QUrl url(const QString &path) const;

    /// Serves `content` at `path` as if it were a file of the folder: for
    /// playlists a test writes for itself.
    void addFile(const QString &path, const QByteArray &content) { m_files.insert(path, content); }
    /// Answers `path` with `status` and an empty body.
    void failWith(const QString &path, int status) { m_status.insert(path, status); }
    /// Closes the connection without answering requests for `path`.
    void dropConnection(const QString &path) { m_dropped.insert(path); }
    void clearFailures();
    /// Answers `path` with `start` and then filler lines for as long as the
    /// client reads: a body without end.
    void serveEndless(const QString &path, const QByteArray &start) { m_endless.insert(path, start); }
    /// Endless answers still being written.
    [[nodiscard]] int endlessOpen() const { return m_endlessOpen; }
    /// Bytes of endless answers written so far.
    [[nodiscard]] qint64 endlessBytes() const { return m_endlessBytes; }

    /// An address on loopback that refuses connections: a port this server
    /// holds bound without listening, so that no other process (tests run
    /// side by side) can take it while the test expects a refusal.
    [[nodiscard]] QUrl refusedUrl(const QString &path);

    /// Paths requested so far, in order (query strings removed).
    [[nodiscard]] QStringList requests() const { return m_requests; }
    [[nodiscard]] int count(const QString &path) const { return int(m_requests.count(path)); }
    /// Of those, the ones mpv made (it names itself "libmpv").
    [[nodiscard]] int countByMpv(const QString &path) const { return int(m_mpvRequests.count(path)); }

private:
    void onConnection();
    void serve(QTcpSocket *socket);
    void serveEndlessly(QTcpSocket *socket, const QByteArray &start);
    [[nodiscard]] std::optional<QByteArray> contentOf(const QString &path) const;

    QString m_root;
    QTcpServer m_server;
    QTcpSocket m_refusing;
    QHash<QString, QByteArray> m_files;
    QHash<QString, int> m_status;
    QSet<QString> m_dropped;
    QHash<QString, QByteArray> m_endless;
    int m_endlessOpen = 0;
    qint64 m_endlessBytes = 0;
    QStringList m_requests;
    QStringList m_mpvRequests;
};

} // namespace vokarin::test
