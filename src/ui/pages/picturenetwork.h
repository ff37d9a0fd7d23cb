#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace vokarin {

/// The network managers the QML engine loads pictures with: each keeps the
/// pictures it fetched in a disk cache under `cacheDir` and prefers the cached
/// copy, so that posters seen before show at once on a later start, even
/// while the service cannot be reached. A poster's address never changes its
/// picture, so a cached copy does not go stale.
class PictureNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit PictureNetworkFactory(QString cacheDir)
        : m_cacheDir(std::move(cacheDir))
    {
    }
    QNetworkAccessManager *create(QObject *parent) override;

private:
    QString m_cacheDir;
};

} // namespace vokarin
