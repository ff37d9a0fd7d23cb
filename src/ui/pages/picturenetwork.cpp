#include "ui/pages/picturenetwork.h"

#include <QAbstractNetworkCache>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vokarin {

namespace {

// The disk cache of pictures. A user picture is stored as already stale, so
// that Qt asks the service about it (with the validators it came with) on
// every load, whatever freshness the service claimed; and it is stored even
// when the service said "no-cache" (which Qt would otherwise keep off the
// disk), so that the last known picture can stand in while the service
// cannot be reached. "no-store" is kept.
class PictureCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        if (!isUserPicture(metaData.url()))
            return QNetworkDiskCache::prepare(metaData);
        QNetworkCacheMetaData stale(metaData);
        stale.setExpirationDate(QDateTime::fromSecsSinceEpoch(0));
        const auto headers = metaData.rawHeaders();
        const bool noStore = std::any_of(headers.cbegin(), headers.cend(), [](const auto &header) {
            return header.first.compare("cache-control", Qt::CaseInsensitive) == 0 &&
                   header.second.toLower().contains("no-store");
        });
        stale.setSaveToDisk(!noStore);
        return QNetworkDiskCache::prepare(stale);
    }
};

// The service could not be asked: no connection, no answer, or a failure of
// its own. A refusal (404, 403) or a failed TLS check is an answer, and a
// cancelled load wants nothing.
bool unreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        break;
    }
    const int code = int(error);
    return (code >= 101 && code <= 199)     // the proxy's
           || (code >= 401 && code <= 499); // the service's own
}

// A user picture's answer: the network's, or, when the service cannot be
// reached, the copy on disk as though it had answered. The network's reply
// stays the manager's child, not this one's: a manager that goes deletes
// all its replies, children's children too, and would delete it twice.
class UserPictureReply : public QNetworkReply {
public:
    UserPictureReply(QNetworkReply *network, QAbstractNetworkCache *cache, QObject *parent)
        : QNetworkReply(parent)
        , m_network(network)
        , m_cache(cache)
    {
        setRequest(network->request());
        setUrl(network->url());
        setOperation(network->operation());
        connect(network, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
        connect(network, &QNetworkReply::finished, this, &UserPictureReply::settle);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~UserPictureReply() override
    {
        if (m_network)
            m_network->deleteLater();
    }

    void abort() override
    {
        if (m_network)
            m_network->abort();
        QNetworkReply::close();
    }
    void close() override
    {
        if (m_network)
            m_network->close();
        QNetworkReply::close();
    }
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QNetworkReply::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_read >= m_body.size())
            return isFinished() ? -1 : 0;
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_read);
        std::memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    void settle()
    {
        if (isFinished() || !isOpen() || !m_network)
            return;
        if (!unreachable(m_network->error()) || !fromDisk())
            fromNetwork();
        setFinished(true);
        Q_EMIT metaDataChanged();
        if (error() != NoError)
            Q_EMIT errorOccurred(error());
        if (!m_body.isEmpty())
            Q_EMIT readyRead();
        Q_EMIT finished();
    }

    void fromNetwork()
    {
        m_body = m_network->readAll();
        for (const auto attribute :
             {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
              QNetworkRequest::RedirectionTargetAttribute, QNetworkRequest::SourceIsFromCacheAttribute,
              QNetworkRequest::ConnectionEncryptedAttribute})
            setAttribute(attribute, m_network->attribute(attribute));
        for (const auto &[name, value] : m_network->rawHeaderPairs())
            setRawHeader(name, value);
        if (m_network->error() != NoError)
            setError(m_network->error(), m_network->errorString());
    }

    bool fromDisk()
    {
        if (!m_cache)
            return false;
        const QNetworkCacheMetaData metaData = m_cache->metaData(url());
        const std::unique_ptr<QIODevice> copy(metaData.isValid() ? m_cache->data(url()) : nullptr);
        if (!copy)
            return false;
        m_body = copy->readAll();
        const auto attributes = metaData.attributes();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            setAttribute(it.key(), it.value());
        setAttribute(QNetworkRequest::SourceIsFromCacheAttribute, true);
        for (const auto &[name, value] : metaData.rawHeaders())
            setRawHeader(name, value);
        return true;
    }

    QPointer<QNetworkReply> m_network;
    QAbstractNetworkCache *m_cache;
    QByteArray m_body;
    qint64 m_read = 0;
};

class PictureNetwork : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        // Pictures go without credentials: the relay serves them to anyone.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        if (op != GetOperation)
            return QNetworkAccessManager::createRequest(op, request, data);
        if (isUserPicture(request.url())) {
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
            return new UserPictureReply(QNetworkAccessManager::createRequest(op, request, data), cache(),
                                        this);
        }
        // A poster already on disk never goes to the network again.
        const bool held = cache() && cache()->metaData(request.url()).isValid();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             held ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

bool isUserPicture(const QUrl &address)
{
    // Encoded, so that a slash inside a name stays inside its segment.
    static const QRegularExpression form(QStringLiteral("/media/(?:user/[^/]+/[^/]+|userbanner/[^/]+)$"));
    return (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https")) &&
           form.match(address.path(QUrl::FullyEncoded)).hasMatch();
}

QUrl revisedPicture(QUrl picture, int revision)
{
    if (revision > 0 && !picture.isEmpty())
        picture.setFragment(QString::number(revision));
    return picture;
}

QNetworkAccessManager *PictureNetworkFactory::create(QObject *parent)
{
    auto *network = new PictureNetwork(parent);
    auto *cache = new PictureCache(network);
    cache->setCacheDirectory(m_cacheDir);
    cache->setMaximumCacheSize(200 * 1024 * 1024);
    network->setCache(cache);
    return network;
}

} // namespace vokarin
