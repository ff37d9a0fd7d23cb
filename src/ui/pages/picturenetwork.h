#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

namespace vokarin {

/// The network managers the QML engine loads pictures with: each keeps the
/// pictures it fetched in a disk cache under `cacheDir`, so that pictures
/// seen before show at once on a later start, even while the service cannot
/// be reached.
///
/// A poster's address never changes its picture: a cached poster is used as
/// it is. A user's avatar or banner (`isUserPicture`) keeps its address while
/// the user replaces the picture behind it: the service is asked each time
/// whether the cached copy is still the picture (an unchanged one is not sent
/// again), and the copy on disk stands in only when the service cannot be
/// reached.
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

/// A user's avatar ("…/media/user/{username}/{size}") or banner
/// ("…/media/userbanner/{username}"), wherever the media base lies.
[[nodiscard]] bool isUserPicture(const QUrl &address);

/// `picture` as the views ask for it after the signed-in user replaced a
/// picture `revision` times in this run: a view loads an address it already
/// shows only once, so a new fragment makes each load the picture again. The
/// fragment never reaches the service nor the disk cache's key; revision 0
/// leaves the address as it is.
[[nodiscard]] QUrl revisedPicture(QUrl picture, int revision);

} // namespace vokarin
