#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class ApiClient;
class HostBridge;
class LocalCache;
class PresenceUpdater;
class RecordCaches;
class Store;

/// The services a page controller needs, handed to the pages as one object:
/// the storage classes are plain C++ and cannot be QML properties themselves.
/// Everything it points at outlives every page.
class PageContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
public:
    struct Urls {
        QString webSite;   ///< the site's root address; its host names the presence line
        QString corsRelay; ///< prefix that lets posters from other hosts be read
        QString mirror4k;  ///< the 4K mirror, without a trailing "/"
    };

    PageContext(Store &store, ApiClient &api, LocalCache &cache, RecordCaches &records, PresenceUpdater &presence,
                HostBridge &bridge, Urls urls, QObject *parent = nullptr)
        : QObject(parent)
        , m_store(store)
        , m_api(api)
        , m_cache(cache)
        , m_records(records)
        , m_presence(presence)
        , m_bridge(bridge)
        , m_urls(std::move(urls))
    {
    }

    Store &store() const { return m_store; }
    ApiClient &api() const { return m_api; }
    LocalCache &cache() const { return m_cache; }
    RecordCaches &records() const { return m_records; }
    PresenceUpdater &presence() const { return m_presence; }
    HostBridge &bridge() const { return m_bridge; }
    const Urls &urls() const { return m_urls; }

private:
    Store &m_store;
    ApiClient &m_api;
    LocalCache &m_cache;
    RecordCaches &m_records;
    PresenceUpdater &m_presence;
    HostBridge &m_bridge;
    Urls m_urls;
};

} // namespace vokarin
