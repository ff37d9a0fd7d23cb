#include "ui/pages/picturenetwork.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>

namespace vokarin {

namespace {

class PictureNetwork : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        if (op == GetOperation) {
            // A picture already on disk never goes to the network again.
            const bool held = cache() && cache()->metaData(request.url()).isValid();
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 held ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferCache);
        }
        // Pictures go without credentials: the relay serves them to anyone.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

QNetworkAccessManager *PictureNetworkFactory::create(QObject *parent)
{
    auto *network = new PictureNetwork(parent);
    auto *cache = new QNetworkDiskCache(network);
    cache->setCacheDirectory(m_cacheDir);
    cache->setMaximumCacheSize(200 * 1024 * 1024);
    network->setCache(cache);
    return network;
}

} // namespace vokarin
