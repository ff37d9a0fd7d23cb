/*
 * Keeps named values with expiry times in memory and mirrors them to two places: the values go
 * together into one keychain secret, and their names and expiry times into an index file. Loading
 * reads the index first and opens the keychain only if some entry is still alive, so the names are
 * known before the values. A change takes effect in memory at once and is then saved by a single
 * running loop, which repeats while further changes arrive. If the keychain fails, the store
 * carries on in memory alone. Coroutines that may outlive the store share a flag with it and test
 * that flag after waiting.
 */
#include "services/api/cookiestore.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcSession, "vokarin.core.session")

namespace vokarin {

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failed save leaves
// the old index intact. A failed write also makes commit() return false, which is why the result
// of write() needs no test. The folder is made first because QSaveFile does not create it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

// A file that is already absent counts as success, since the wanted state is reached.
bool removeFile(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}
} // namespace

CookieStore::CookieStore(QString indexPath, SecretStore &secrets, QObject *parent)
    : QObject(parent)
    , m_indexPath(std::move(indexPath))
    , m_secrets(secrets)
{
}

// The suspended coroutines hold their own reference to this flag, so it outlasts the store; they
// read it on waking and leave before touching a member.
CookieStore::~CookieStore()
{
    *m_alive = false;
}

QCoro::Task<void> CookieStore::load()
{
    const auto storeAlive = m_alive;
    // The worker thread gets a copy of the path, so it does not reach into the store, which could
    // be destroyed meanwhile.
    const QString indexPath = m_indexPath;
    // g++ 12 destroys a lambda temporary inside a co_await operand twice: keep
    // the future in a variable of its own.
    QFuture<QByteArray> reading = QtConcurrent::run([indexPath] { return readFile(indexPath); });
    const QByteArray indexBytes = co_await reading;
    if (!*storeAlive)
        co_return;
    // A missing or damaged file parses to an empty object, so loading continues as if nothing had
    // been stored.
    const QJsonObject index = QJsonDocument::fromJson(indexBytes).object();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<QString, QDateTime> alive;
    // Expiry times are milliseconds since the epoch. An entry that is not a number reads as 0,
    // which is 1970, and is dropped as expired.
    for (auto it = index.begin(); it != index.end(); ++it) {
        const QDateTime expires =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(it.value().toDouble()), QTimeZone::utc());
        if (expires > now)
            alive.insert(it.key(), expires);
    }
    // Published before the keychain is asked, which may take long. set() does not update this
    // list, so it shows the index as it was at load time.
    m_listed = alive;
    m_indexRead = true;
    Q_EMIT indexLoaded();
    if (!*storeAlive)
        co_return;
    if (!alive.isEmpty()) {
        const auto secret = co_await m_secrets.read(secretKey);
        if (!*storeAlive)
            co_return;
        // With a status other than Unavailable or Ok no values are taken over, but saving stays
        // enabled.
        if (secret.status == SecretStore::Status::Unavailable) {
            fallBackToMemory("the keychain did not answer");
        } else if (secret.status == SecretStore::Status::Ok) {
            const QJsonObject values = QJsonDocument::fromJson(secret.value.toUtf8()).object();
            for (auto it = alive.cbegin(); it != alive.cend(); ++it) {
                const QString value = values.value(it.key()).toString();
                // A change made while loading (a sign-in, a sign-out) is
                // newer than what was stored.
                if (!value.isEmpty() && !m_changedWhileLoading.contains(it.key()))
                    m_cookies.insert(it.key(), Cookie{value, it.value()});
            }
        }
    }
    m_changedWhileLoading.clear();
    // Reached after a keychain failure too, so those who wait in ready() go on with whatever is in
    // memory. The flag is set before the signal so that a later ready() returns at once.
    m_loaded = true;
    Q_EMIT loaded();
}

QCoro::Task<void> CookieStore::ready()
{
    // load() emits the signal once, so a caller arriving after it would wait for ever without this
    // test.
    if (!m_loaded)
        co_await qCoro(this, &CookieStore::loaded);
}

QCoro::Task<void> CookieStore::indexRead()
{
    if (!m_indexRead)
        co_await qCoro(this, &CookieStore::indexLoaded);
}

// Can be true while value() still returns nothing, because the keychain has not been read yet or
// did not deliver the value.
bool CookieStore::listed(const QString &name) const
{
    const auto it = m_listed.constFind(name);
    return it != m_listed.constEnd() && *it > QDateTime::currentDateTimeUtc();
}

QCoro::Task<void> CookieStore::flushed()
{
    // A loop, because a change made as one save ends can start another before this coroutine
    // resumes.
    while (m_persisting || m_dirty)
        co_await qCoro(this, &CookieStore::persisted);
}

// Expired entries may remain in the map; they are filtered on reading, and an expiry equal to the
// current time counts as expired.
QString CookieStore::value(const QString &name) const
{
    const auto it = m_cookies.constFind(name);
    if (it == m_cookies.constEnd() || it->expires <= QDateTime::currentDateTimeUtc())
        return {};
    return it->value;
}

// The lifetime counts from now: 43200 gives an expiry 12 hours ahead. An empty value or a lifetime
// of zero or less removes the entry.
void CookieStore::set(const QString &name, const QString &value, qint64 maxAgeSeconds)
{
    if (!m_loaded)
        m_changedWhileLoading.insert(name);
    if (value.isEmpty() || maxAgeSeconds <= 0)
        m_cookies.remove(name);
    else
        m_cookies.insert(name, Cookie{value, QDateTime::currentDateTimeUtc().addSecs(maxAgeSeconds)});
    m_dirty = true;
    // A running save notices the dirty flag by itself. When a token pair is written in three
    // calls, the first starts a save, and the other two share the next round if that save is still
    // waiting.
    if (!m_persisting)
        persist();
}

QCoro::Task<void> CookieStore::persist()
{
    const auto alive = m_alive;
    m_persisting = true;
    while (m_dirty) {
        // Cleared before the snapshot is taken, so a change made during the waits below sets it
        // again and forces another round.
        m_dirty = false;
        if (m_memoryOnly)
            break;
        QJsonObject values, index;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (auto it = m_cookies.cbegin(); it != m_cookies.cend(); ++it) {
            if (it->expires <= now)
                continue;
            values.insert(it.key(), it->value);
            index.insert(it.key(), static_cast<double>(it->expires.toMSecsSinceEpoch()));
        }
        // The keychain comes before the index, so the names are not written when their values were
        // refused. With no live values the secret is removed instead of stored empty.
        const bool stored =
            values.isEmpty()
                ? co_await m_secrets.remove(secretKey)
                : co_await m_secrets.write(
                      secretKey, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
        if (!*alive)
            co_return;
        if (!stored) {
            fallBackToMemory("the keychain refused or did not answer");
            break;
        }
        const QString path = m_indexPath;
        const QByteArray bytes = QJsonDocument(index).toJson(QJsonDocument::Compact);
        const bool empty = index.isEmpty();
        QFuture<bool> writing = QtConcurrent::run(
            [path, bytes, empty] { return empty ? removeFile(path) : writeFile(path, bytes); });
        const bool written = co_await writing;
        if (!*alive)
            co_return;
        if (!written)
            qCWarning(lcSession) << "could not write the session index" << path;
    }
    // Lowered before the signal because flushed() tests it again on waking.
    m_persisting = false;
    Q_EMIT persisted();
}

// Nothing here switches saving back on once this has run. Dropping the dirty flag ends the pending
// work, so flushed() does not wait for a save that will not happen.
void CookieStore::fallBackToMemory(const char *why)
{
    if (m_memoryOnly)
        return;
    m_memoryOnly = true;
    m_dirty = false;
    qCWarning(lcSession).noquote() << "Keychain unavailable (" << why
                                   << "): the session is kept in memory for this run only";
    // Whatever the index says would point at values that are not stored.
    const QString path = m_indexPath;
    (void)QtConcurrent::run([path] { removeFile(path); });
}

} // namespace vokarin
