#include "services/sources/sourceresolver.h"

#include "services/api/apiclient.h"
#include "services/sources/qualities.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>

namespace vokarin {

namespace {

Q_LOGGING_CATEGORY(lcSources, "vokarin.sources")

const QString kReportClassification = QStringLiteral("v3_get_sources;");
const QString kNotAList = QStringLiteral("Response is not a list");
const QString kUploadsName = QStringLiteral("vokarin");
const QString kKodikName = QStringLiteral("kodik");
// Where the client's address is unknown the providers still need one.
const QString kUnknownAddress = QStringLiteral("1.1.1.1");

// One query value, whatever it holds: "&", "#", "+", "=" or "%" in a
// translation title must not end the value or change its meaning.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool hasQuality(const QJsonArray &sources, std::initializer_list<int> qualities)
{
    return std::any_of(sources.cbegin(), sources.cend(), [&qualities](const QJsonValue &source) {
        const int quality = qualityOf(source);
        return std::find(qualities.begin(), qualities.end(), quality) != qualities.end();
    });
}

// The entry's address when it may be played; otherwise none, with a warning
// that names the provider and the kind of address, never the address itself
// (its query may carry the provider's tokens).
std::optional<QString> playableEntrySource(const QJsonObject &entry, const QString &provider)
{
    const QJsonValue src = entry.value(QLatin1String("src"));
    const std::optional<QString> playable = playableSource(src.toString());
    if (!playable) {
        const QString scheme = QUrl(src.toString()).scheme().left(16);
        qCWarning(lcSources).noquote()
            << provider << "sent a source that cannot be played; left out"
            << (scheme.isEmpty() ? QStringLiteral("(no scheme)") : QStringLiteral("(scheme %1)").arg(scheme));
    }
    return playable;
}

// The list a provider answered with; empty, after reporting the failure, when
// the request failed or the answer is not a list. `report` holds the report's
// items, the message goes in as the second.
QCoro::Task<QJsonArray> fetchList(ApiClient &api, QString url, QString provider, QStringList report)
{
    const ApiResponse response = co_await api.get(url);
    QString failure;
    if (!response.ok())
        failure = response.error;
    else if (!response.data.isArray())
        failure = kNotAList;
    if (failure.isEmpty())
        co_return response.data.toArray();
    qCWarning(lcSources).noquote() << provider << "failed:" << failure;
    report.insert(1, failure);
    api.reportError(kReportClassification, report);
    co_return QJsonArray();
}

// The service's uploads keep every field they came with.
QJsonArray uploadSources(const QJsonArray &entries)
{
    QJsonArray sources;
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            continue;
        QJsonObject source = value.toObject();
        const std::optional<QString> src = playableEntrySource(source, kUploadsName);
        if (!src)
            continue;
        const int quality = qualityOf(source);
        QJsonArray tags{QStringLiteral("Загрузил: ") + source.value(QLatin1String("uploader")).toString(),
                        qualityName(quality), source.value(QLatin1String("translation")).toString()};
        // The service makes these qualities with AI upscaling; the user is told so.
        if (quality == 576 || quality == 1440 || quality == 2160)
            tags.append(QStringLiteral("AI"));
        source.insert(QLatin1String("src"), *src);
        source.insert(QLatin1String("srcName"), kUploadsName);
        source.insert(QLatin1String("tags"), tags);
        sources.append(source);
    }
    return sources;
}

// A provider's entry keeps only what the player needs: whatever else it sent
// goes no further.
QJsonArray providerSources(const QJsonArray &entries, const QString &provider)
{
    QJsonArray sources;
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const std::optional<QString> src = playableEntrySource(entry, provider);
        if (!src)
            continue;
        const int quality = qualityOf(entry);
        QJsonValue srcName = entry.value(QLatin1String("srcName"));
        if (srcName.isUndefined())
            srcName = QString();
        const QJsonArray tags{qualityName(quality), QStringLiteral("Источник: ") + srcName.toString()};
        sources.append(QJsonObject{{QStringLiteral("quality"), quality},
                                   {QStringLiteral("src"), *src},
                                   {QStringLiteral("srcName"), srcName},
                                   {QStringLiteral("tags"), tags}});
    }
    return sources;
}

QJsonArray byAscendingQuality(const QJsonArray &sources)
{
    QList<QJsonValue> values(sources.cbegin(), sources.cend());
    std::stable_sort(values.begin(), values.end(),
                     [](const QJsonValue &a, const QJsonValue &b) { return qualityOf(a) < qualityOf(b); });
    QJsonArray sorted;
    for (const QJsonValue &value : values)
        sorted.append(value);
    return sorted;
}

} // namespace

SourceResolver::SourceResolver(ApiClient &api, Settings settings)
    : m_api(api)
    , m_settings(std::move(settings))
{
}

QCoro::Task<QJsonArray> SourceResolver::resolveSources(qint64 animeId, qint64 episodeNumber,
                                                       QString translationTitle, QString clientAddress)
{
    ApiClient &api = m_api;
    const Settings settings = m_settings;
    const QString episodePath = QString::number(animeId) + QLatin1Char('/') + QString::number(episodeNumber);
    const QString site = settings.siteBase.toString(QUrl::FullyEncoded);
    const QString translation = queryValue(translationTitle);
    const QString address = queryValue(clientAddress.isEmpty() ? kUnknownAddress : clientAddress);
    // Each provider request gets a fresh number so that no cache on the way
    // answers with an earlier list.
    auto providerUrl = [&](const QString &source) {
        return site + QStringLiteral("videos/sources/") + episodePath + QStringLiteral("?translation=") +
               translation + QStringLiteral("&source=") + queryValue(source) + QStringLiteral("&ip=") +
               address + QStringLiteral("&rnd=") + QString::number(QRandomGenerator::global()->bounded(1000));
    };

    const QString uploadsUrl = site + QStringLiteral("kodik/additional/") + episodePath +
                               QStringLiteral("?translation=") + translation;
    const QStringList uploadsReport{kUploadsName, uploadsUrl};
    const QJsonArray uploadEntries = co_await fetchList(api, uploadsUrl, kUploadsName, uploadsReport);
    const QJsonArray uploads = uploadSources(uploadEntries);

    QJsonArray secondary;
    if (translationTitle.compare(settings.secondaryName, Qt::CaseInsensitive) == 0 &&
        !hasQuality(uploads, {720, 1080})) {
        const QString url = providerUrl(settings.secondaryName.toLower());
        const QStringList report{settings.secondaryLabel};
        const QJsonArray entries = co_await fetchList(api, url, settings.secondaryLabel, report);
        secondary = providerSources(entries, settings.secondaryLabel);
    }

    QJsonArray kodik;
    if (!hasQuality(uploads, {720, 1080, 576}) && !hasQuality(secondary, {720, 1080, 576})) {
        const QString url = providerUrl(kKodikName);
        const QStringList report{kKodikName};
        const QJsonArray entries = co_await fetchList(api, url, kKodikName, report);
        kodik = providerSources(entries, kKodikName);
    }

    QJsonArray all = uploads;
    for (const QJsonValue &source : secondary)
        all.append(source);
    for (const QJsonValue &source : kodik)
        all.append(source);
    co_return byAscendingQuality(all);
}

QCoro::Task<QJsonArray> SourceResolver::uploadList(qint64 animeId)
{
    // Only marks in the player's panels depend on it: a failure is not
    // reported, the panels go without marks.
    const ApiResponse response =
        co_await m_api.get(QStringLiteral("kodik/vokarin/list/") + QString::number(animeId));
    if (response.ok() && response.data.isArray())
        co_return response.data.toArray();
    qCWarning(lcSources).noquote() << "upload list of anime" << animeId
                                   << "failed:" << (response.ok() ? kNotAList : response.error);
    co_return QJsonArray();
}

} // namespace vokarin
