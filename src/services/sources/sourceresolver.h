#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QString>
#include <QUrl>

namespace vokarin {

class ApiClient;

/// Turns an episode in one translation into the sources the player may offer,
/// asking the providers one after another: the service's own uploads, then the
/// secondary source (only for its own translation, when the uploads lack 720
/// and 1080), then kodik (when nothing so far has 576, 720 or 1080).
///
/// A provider that fails is reported to the service and counts as having
/// nothing; the user is not told here. A provider's entry whose address is not
/// a web address is left out, so nothing a provider sends can make the media
/// engine open a local file or run one of its own protocols.
///
/// Holds no state between calls: resolutions may run side by side. It must
/// outlive every resolution it starts (the application builds it once).
class SourceResolver {
public:
    struct Settings {
        QUrl siteBase;          ///< ends in "/"; the requests are siteBase + "kodik/additional/…"
        QString secondaryName;  ///< "Kodama"
        QString secondaryLabel; ///< the first item of the secondary source's failure report
    };

    /// `api` outlives this object.
    SourceResolver(ApiClient &api, Settings settings);
    SourceResolver(const SourceResolver &) = delete;
    SourceResolver &operator=(const SourceResolver &) = delete;

    /// The sources of episode `episodeNumber` of anime `animeId` in the translation titled
    /// `translationTitle`, in ascending quality (equal qualities in the providers' order).
    /// `clientAddress` goes to the secondary source and kodik; empty means unknown. Never
    /// fails: with every provider failing the list is empty.
    [[nodiscard]] QCoro::Task<QJsonArray> resolveSources(qint64 animeId, qint64 episodeNumber,
                                                         QString translationTitle, QString clientAddress);

    /// Every upload of anime `animeId`, all episodes and translations (the service's
    /// `UploadedVideo` records as sent). Never fails: a failed request, or an answer that
    /// is not a list, gives an empty list.
    [[nodiscard]] QCoro::Task<QJsonArray> uploadList(qint64 animeId);

private:
    ApiClient &m_api;
    Settings m_settings;
};

} // namespace vokarin
