/*
 * Holds the state the screens share and tells QML when it changes. Apart from `addHomeBlock()`,
 * the setters write through `assign()`, and those taking a QJsonValue turn undefined into null
 * first. A page switch has two steps: `setPage()` records the target and shows the loading page,
 * then `setPage2()` puts the real page on screen. `StoreSingleton` hands the application's store
 * to QML, so `setInstance()` must come before `create()`.
 */
#include "ui/store/store.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace vokarin {

namespace {
// Assigns and notifies only on change, so screens redraw only when needed.
template<typename T, typename Signal> void assign(Store *store, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    // Written before the signal goes out, so a handler that reads the property gets the new value.
    field = value;
    Q_EMIT(store->*changed)();
}

// "undefined" from the interface means the same as none.
QJsonValue noneIfUndefined(const QJsonValue &v)
{
    // Null and undefined compare unequal, so without this, clearing an already empty field with
    // undefined would count as a change.
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}
} // namespace

Store::Store(QObject *parent)
    : QObject(parent)
{
}

void Store::setFullscreen(bool value)
{
    assign(this, m_fullscreen, value, &Store::fullscreenChanged);
}

void Store::setPage(const QString &page)
{
    // The target is set first, so whoever reacts to the loading page appearing can already read
    // where to go. A second call during loading only replaces the target, as the loading page is
    // already the current one.
    assign(this, m_currentPageLoading, page, &Store::currentPageLoadingChanged);
    assign(this, m_currentPage, loadingPage, &Store::currentPageChanged);
}

void Store::setPage2(const QString &page)
{
    // The name is not checked; one that `page::fromName()` doesn't know is kept as it is, while
    // `pageId()` reads as Index.
    assign(this, m_currentPage, page, &Store::currentPageChanged);
}

void Store::setPageProps(const QJsonValue &props)
{
    assign(this, m_pageProps, noneIfUndefined(props), &Store::pagePropsChanged);
}

void Store::navigate(page::Id target)
{
    setPage(page::name(target));
}

void Store::navigate(page::Id target, const QJsonValue &props)
{
    // Parameters go in before the switch starts, so the new page doesn't load with the old ones.
    setPageProps(props);
    setPage(page::name(target));
}

void Store::setCurrentAnime(const QJsonValue &anime)
{
    assign(this, m_currentAnime, noneIfUndefined(anime), &Store::currentAnimeChanged);
}

void Store::setCurrentEpisodes(const QJsonValue &episodes)
{
    assign(this, m_currentEpisodes, noneIfUndefined(episodes), &Store::currentEpisodesChanged);
}

void Store::setCurrentEpisode(const QJsonValue &episode)
{
    assign(this, m_currentEpisode, noneIfUndefined(episode), &Store::currentEpisodeChanged);
}

void Store::setCurrentTranslation(const QJsonValue &translation)
{
    assign(this, m_currentTranslation, noneIfUndefined(translation), &Store::currentTranslationChanged);
}

void Store::setCurrentQualities(const QJsonValue &qualities)
{
    assign(this, m_currentQualities, noneIfUndefined(qualities), &Store::currentQualitiesChanged);
}

void Store::setCurrentQuality(const QJsonValue &quality)
{
    assign(this, m_currentQuality, noneIfUndefined(quality), &Store::currentQualityChanged);
}

void Store::setSkips(const QJsonValue &skips)
{
    assign(this, m_skips, noneIfUndefined(skips), &Store::skipsChanged);
}

void Store::setPlayerMessage(const QJsonValue &message)
{
    assign(this, m_playerMessage, noneIfUndefined(message), &Store::playerMessageChanged);
}

void Store::addHomeBlock(const QJsonObject &block)
{
    const QJsonValue title = block.value(QStringLiteral("title"));
    QJsonArray next;
    // With blocks A, B and C, adding a new A gives B, C, A. Blocks without a title compare equal
    // too, so a second untitled one replaces the first.
    for (const QJsonValue &existing : std::as_const(m_homePageLists)) {
        if (existing.toObject().value(QStringLiteral("title")) != title)
            next.append(existing);
    }
    next.append(block);
    m_homePageLists = next;
    // Sent on every call, even when the list ends up the same.
    Q_EMIT homePageListsChanged();
}

void Store::setUserInfo(const QJsonValue &user)
{
    assign(this, m_userInfo, noneIfUndefined(user), &Store::userInfoChanged);
}

void Store::setInternetInfo(const QJsonValue &info)
{
    assign(this, m_internetInfo, noneIfUndefined(info), &Store::internetInfoChanged);
}

void Store::setPictureRevision(int revision)
{
    // The caller supplies the number; passing the current one again notifies nobody.
    assign(this, m_pictureRevision, revision, &Store::pictureRevisionChanged);
}

void StoreSingleton::setInstance(Store *store)
{
    // Only the pointer is kept, so the store must outlive the engines that use it.
    s_instance = store;
}

// The QML engine calls this when it first needs the singleton; each engine gets the same store.
Store *StoreSingleton::create(QQmlEngine *, QJSEngine *engine)
{
    Q_ASSERT(s_instance);
    // The application owns the store; the engine must not delete it.
    (void)engine;
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

} // namespace vokarin
