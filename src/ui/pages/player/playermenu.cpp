/*
 * Builds the settings menu's entries from the open page, the selection, the speed and the anime's
 * upload list, and turns keys and clicks into changes. A new page, speed, selection or upload list
 * leads to rebuild, which replaces the entries as a whole. Each entry carries the value it stands
 * for, so choose just hands that on to setPage, setSpeed or the selection. Uploads are kept while
 * a panel is open, and a request counter discards answers that come too late.
 */
#include "ui/pages/player/playermenu.h"

#include "services/sources/qualities.h"
#include "services/sources/sourceresolver.h"
#include "ui/pages/player/menutext.h"
#include "ui/pages/player/playerselection.h"
#include "ui/pages/player/playertext.h"

#include <QUrl>
#include <Qt>

#include <algorithm>
#include <cmath>

namespace vokarin {

namespace {

const QString kMenu = QStringLiteral("menu");
const QString kSpeed = QStringLiteral("speed");
const QString kQuality = QStringLiteral("quality");
const QString kOther = QStringLiteral("other");
const QString kTest = QStringLiteral("test");
const QString kEpisodes = QStringLiteral("episodes");
const QString kTranslations = QStringLiteral("translations");
// Unlike the names above, this is no page but the key of a translation record's title.
const QString kTitle = QStringLiteral("title");

// Panels are the pages that need the upload list, so setPage and the selection handler use this to
// decide whether to fetch it.
bool isPanel(const QString &page)
{
    return page == kEpisodes || page == kTranslations;
}

// "menu" and the panels are where one starts: every other page leads back.
bool hasBack(const QString &page)
{
    return !page.isEmpty() && page != kMenu && !isPanel(page);
}

// The page name goes into the entry's value, which choose passes to setPage.
MenuEntry link(const QString &label, const QString &glyph, const QString &page)
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::Page;
    entry.label = label;
    entry.glyph = glyph;
    entry.value = page;
    return entry;
}

// Pictures come from the service's records: only a web address is loaded,
// anything else shows the placeholder.
QString pictureOf(const QJsonValue &episode)
{
    const QString picture = episode[QStringLiteral("picture")].toString();
    return isWebAddress(QUrl(picture)) ? picture : QString();
}

} // namespace

PlayerMenu::PlayerMenu(PlayerSelection &selection, SourceResolver &sources, QString secondarySourceName,
                       QObject *parent)
    : QObject(parent)
    , m_selection(selection)
    , m_sources(sources)
    , m_secondarySourceName(std::move(secondarySourceName))
    , m_entries(this)
{
    // The menu is not reset by a change of episode or translation: an open
    // page shows the new state.
    connect(&m_selection, &PlayerSelection::changed, this, [this](PlayerSelection::Parts parts) {
        // Uploads are fetched by anime id, so a new episode or translation needs no new request,
        // just a rebuild with marks worked out again. After a fetch starts, the same rebuild shows
        // the entries without marks until the answer comes.
        if ((parts & PlayerSelection::Anime) && isPanel(m_page))
            fetchUploads();
        rebuild();
    });
}

QAbstractItemModel *PlayerMenu::entries()
{
    return &m_entries;
}

void PlayerMenu::setSpeed(double speed)
{
    // Written as !(speed > 0) so that NaN is refused too; speed <= 0 would let it through. An
    // unchanged speed returns early and signals nothing.
    if (!(speed > 0) || !std::isfinite(speed) || speed == m_speed)
        return;
    m_speed = speed;
    Q_EMIT speedChanged();
    rebuild();
}

void PlayerMenu::setPage(const QString &page)
{
    if (page == m_page)
        return;
    // The page is stored first because pageEntries reads it during the rebuild. The highlight is
    // cleared before the new entries come in, so an index from the old page never points into the
    // new one, and pageChanged goes out last, when the entries already match the page.
    m_page = page;
    // Each opening of a panel asks for the list anew; other pages drop it.
    if (isPanel(page))
        fetchUploads();
    else
        dropUploads();
    setHighlighted(-1);
    rebuild();
    Q_EMIT pageChanged();
}

// Dropping first both clears the old anime's marks and advances the counter, so the request
// started below carries a fresh number. Without an anime record no request is made and the list
// stays empty.
void PlayerMenu::fetchUploads()
{
    dropUploads();
    const QJsonValue anime = m_selection.anime();
    if (anime.isObject())
        (void)loadUploads(QPointer<PlayerMenu>(this), qint64(numberOf(anime[QStringLiteral("id")])),
                          m_uploadsRequest);
}

void PlayerMenu::dropUploads()
{
    // An answer still on its way is for a showing that has ended.
    ++m_uploadsRequest;
    // The counter above moves even when the list is empty, since a request may still be pending.
    // The entries are not rebuilt here: the callers do that afterwards.
    if (m_uploads.isEmpty())
        return;
    m_uploads = QJsonArray();
    Q_EMIT uploadsChanged();
}

// Static, with a guarded pointer, because the menu may be destroyed while the request is awaited.
// The resolver is taken by reference before the wait, so the call does not go through the menu
// again.
QCoro::Task<void> PlayerMenu::loadUploads(QPointer<PlayerMenu> self, qint64 animeId, quint64 request)
{
    SourceResolver &sources = self->m_sources;
    const QJsonArray uploads = co_await sources.uploadList(animeId);
    // The pointer is tested before the counter is read through it. If opening a panel makes the
    // counter 1, closing it 2 and reopening it 3, the answer to request 1 is dropped even though a
    // panel is open again.
    if (!self || self->m_uploadsRequest != request)
        co_return;
    self->m_uploads = uploads;
    Q_EMIT self->uploadsChanged();
    self->rebuild();
}

void PlayerMenu::rebuild()
{
    m_entries.replace(pageEntries());
    // A shorter list pulls the highlight back to its last entry: with index 4 and three entries
    // left it becomes 2, and with none left -1, which means no highlight.
    if (m_highlighted >= m_entries.rowCount())
        setHighlighted(m_entries.rowCount() - 1);
}

void PlayerMenu::setHighlighted(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    Q_EMIT highlightedChanged();
}

// A closed menu, whose page is empty, yields no entries. A page without a branch below, such as
// "test", yields the Back entry alone.
QList<MenuEntry> PlayerMenu::pageEntries() const
{
    QList<MenuEntry> entries;
    if (hasBack(m_page)) {
        MenuEntry back;
        back.kind = MenuEntry::Kind::Back;
        back.label = QStringLiteral("Назад");
        back.glyph = QStringLiteral("arrow_back");
        back.value = kMenu;
        entries.append(back);
    }
    if (m_page == kMenu) {
        entries << link(QStringLiteral("Скорость воспроизведения"), QStringLiteral("slow_motion_video"),
                        kSpeed)
                << link(QStringLiteral("Качество"), QStringLiteral("high_quality"), kQuality)
                << link(QStringLiteral("Остальное"), QStringLiteral("more_horiz"), kOther);
    } else if (m_page == kSpeed) {
        for (const double speed : menuSpeeds) {
            MenuEntry entry;
            entry.kind = MenuEntry::Kind::Speed;
            entry.label = speedText(speed);
            entry.value = speed;
            // Exact comparison works for speeds chosen here, as they come from this same table; a
            // speed set elsewhere that is not in the table leaves every entry unmarked.
            entry.marked = speed == m_speed;
            entries.append(entry);
        }
    } else if (m_page == kQuality) {
        const QJsonArray sources = m_selection.sources();
        const int marked = markedSource(sources, m_selection.source());
        for (qsizetype i = 0; i < sources.size(); ++i) {
            MenuEntry entry;
            entry.kind = MenuEntry::Kind::Quality;
            entry.label = qualityLabel(qualityOf(sources[i]));
            for (const QJsonValue &tag : sources[i][QStringLiteral("tags")].toArray())
                entry.tags << tag.toString();
            entry.value = sources[i];
            // Marking by index rather than by comparing records means at most one quality is
            // marked, even if two sources are alike.
            entry.marked = i == marked;
            entries.append(entry);
        }
    } else if (m_page == kOther) {
        entries << link(QStringLiteral("Информация для разработчиков"),
                        QStringLiteral("deployed_code_account"), kTest);
    } else if (m_page == kEpisodes) {
        entries << episodeEntries();
    } else if (m_page == kTranslations) {
        entries << translationEntries();
    }
    return entries;
}

QList<MenuEntry> PlayerMenu::episodeEntries() const
{
    const QJsonArray episodes = m_selection.episodes();
    // Without a current episode this is undefined, which the check on each entry's ID below allows
    // for.
    const QJsonValue current = m_selection.episode()[QStringLiteral("ID")];
    const QJsonValue title = m_selection.translation()[kTitle];
    // Marks belong to the current translation only; with none, nothing marks.
    const QJsonArray marking = title.isString() ? markingUploads(m_uploads, title.toString()) : QJsonArray();
    QList<MenuEntry> entries;
    entries.reserve(episodes.size());
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const QJsonValue episode = episodes[i];
        if (!episode.isObject())
            continue;
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::Episode;
        // The place counts positions in the full list, skipped ones included: if the second of
        // three items is not a record, the others keep places 1 and 3.
        entry.place = int(i + 1);
        entry.label = episodeTitle(episode);
        entry.detail = seasonText(episode);
        entry.picture = pictureOf(episode);
        entry.marks = marking.isEmpty() ? QStringList() : episodeMarks(marking, episode, title.toString());
        const QJsonValue id = episode[QStringLiteral("ID")];
        // Two missing IDs would compare equal, so an episode without one must be ruled out first,
        // or it would be marked when no episode is selected.
        entry.marked = !id.isUndefined() && !id.isNull() && id == current;
        entry.value = episode;
        entries.append(entry);
    }
    return entries;
}

QList<MenuEntry> PlayerMenu::translationEntries() const
{
    const QJsonArray translations =
        orderTranslations(episodeTranslations(m_selection.episode()), m_secondarySourceName);
    const QJsonValue current = m_selection.translation()[kTitle];
    QList<MenuEntry> entries;
    for (const QJsonValue &translation : translations) {
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::Translation;
        entry.label = translation[kTitle].toString();
        entry.detail = translationKind(translation);
        entry.marks = translationMarks(m_uploads, translation);
        // The current translation is recognised by its title, not an id. The string check keeps
        // records without a title from matching when nothing is selected.
        entry.marked = current.isString() && translation[kTitle] == current;
        entry.value = translation;
        entries.append(entry);
    }
    return entries;
}

bool PlayerMenu::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        setPage(QString());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QList<MenuEntry> &entries = m_entries.entries();
        // The first marked entry, or -1 when there is none, is passed along so the move can take
        // the current choice into account as well as the highlight. The last argument is the
        // direction: 1 for down, -1 for up.
        const auto marked =
            std::find_if(entries.cbegin(), entries.cend(), [](const MenuEntry &e) { return e.marked; });
        setHighlighted(movedHighlight(m_highlighted, int(entries.size()),
                                      marked == entries.cend() ? -1 : int(marked - entries.cbegin()),
                                      key == Qt::Key_Down ? 1 : -1));
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing highlighted, Enter is reported as unused and stays with the screen.
        if (m_highlighted < 0)
            return false;
        choose(m_highlighted);
        return true;
    case Qt::Key_Backspace:
        // The main page and the panels have nowhere to go back to, so there Backspace is left to
        // the screen.
        if (!hasBack(m_page))
            return false;
        setPage(kMenu);
        return true;
    default:
        return false;
    }
}

void PlayerMenu::choose(int index)
{
    const QList<MenuEntry> &entries = m_entries.entries();
    // An index from a click may no longer fit the list if it was rebuilt in the meantime; such a
    // choice does nothing.
    if (index < 0 || index >= entries.size())
        return;
    // A copy: the choice may change the entries.
    const MenuEntry entry = entries.at(index);
    switch (entry.kind) {
    // A Back entry holds the main page's name as its value, so both kinds are handled alike.
    case MenuEntry::Kind::Back:
    case MenuEntry::Kind::Page:
        setPage(entry.value.toString());
        break;
    case MenuEntry::Kind::Speed:
        setSpeed(entry.value.toDouble());
        setPage(QString());
        break;
    case MenuEntry::Kind::Quality:
        m_selection.setSource(entry.value);
        setPage(QString());
        break;
    // Unlike speed and quality, choosing an episode or a translation leaves the panel open; the
    // selection's changed signal then rebuilds it with the new mark.
    case MenuEntry::Kind::Episode:
        m_selection.setEpisode(entry.value);
        break;
    case MenuEntry::Kind::Translation:
        m_selection.setTranslation(entry.value);
        break;
    }
}

} // namespace vokarin
