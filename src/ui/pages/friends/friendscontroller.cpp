/*
 * Drives the friends page, which shows either the results of a user search or the lists of friends
 * and received requests. show() loads both lists, and setSearchText() moves between the two states
 * through dropLists() and freshLists(). Each request runs in a static coroutine that holds a
 * QPointer to the page, so the page may go away during the wait. Answers to searches and list
 * requests carry the number they were asked under, and one whose number is no longer the current
 * m_searchSent, m_friendsAsk or m_requestsAsk is dropped. While the lists are in use, a timer
 * brings the presence lines up to date.
 */
#include "ui/pages/friends/friendscontroller.h"

#include "services/social/socialservice.h"
#include "ui/pages/usertext.h"

#include <QCoreApplication>
#include <QDateTime>

namespace vokarin {

namespace {

// This label also marks a request that can still be accepted: accept() ignores a row that shows
// any other label.
const QString acceptLabel = QStringLiteral("Принять");

// The roles of the lists, as the page's delegates name them.
const QString userRole = QStringLiteral("user");
const QString avatarRole = QStringLiteral("avatarUrl");
const QString presenceRole = QStringLiteral("presenceLine");
const QString labelRole = QStringLiteral("acceptLabel");
const QString busyRole = QStringLiteral("acceptBusy");

// Tells an absent value from an empty one: a page whose `content` is an empty array counts as
// loaded.
bool isNone(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// The records of a list; anything else in it cannot be drawn as a row.
QJsonArray recordsOf(const QJsonValue &list)
{
    QJsonArray records;
    for (const QJsonValue &entry : list.toArray())
        if (entry.isObject())
            records.append(entry);
    return records;
}

// A friend is the same row while the user in it is.
QJsonValue targetId(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("target"))[QStringLiteral("id")];
}

} // namespace

FriendsController::FriendsController(SocialService &social, QUrl mediaBase, int presenceRefreshMs,
                                     QObject *parent)
    : QObject(parent)
    , m_social(social)
    , m_mediaBase(std::move(mediaBase))
    , m_searchResults(userRole, {avatarRole}, RecordList::idOf, this)
    , m_friends(QStringLiteral("entry"), {userRole, avatarRole, presenceRole}, targetId, this)
    , m_requests(QStringLiteral("request"), {userRole, avatarRole, labelRole, busyRole}, RecordList::idOf,
                 this)
{
    m_presenceTimer.setTimerType(Qt::PreciseTimer);
    // The timer is only set up here; freshLists() starts it and dropLists() stops it.
    m_presenceTimer.setInterval(presenceRefreshMs);
    connect(&m_presenceTimer, &QTimer::timeout, this, &FriendsController::refreshPresence);
}

// A pending search stays: the user typed it, and its users still go into the
// user cache.
FriendsController::~FriendsController() = default;

QString FriendsController::searchHeading() const
{
    return QStringLiteral("Поиск \"") + m_searchText + QStringLiteral("\":");
}

// Each call starts the typing pause anew, even when the text is unchanged. The search state is
// read before the text is replaced, because the end of the method compares the two to see whether
// the page has to change its lists.
void FriendsController::setSearchText(const QString &text)
{
    const bool wasSearching = searching();
    if (text != m_searchText) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
    }
    // Drops the search that is still waiting, so "a", "ab" and "abc" typed within one pause send
    // only "abc".
    if (m_pending)
        m_pending->deleteLater();
    setSearchLoading(true);
    // What was found for an earlier text is not shown beside the new one.
    setSearchResults({});

    // The application owns the timer, not the page, so a waiting search is still sent after the
    // page has closed.
    auto *timer = new QTimer(QCoreApplication::instance());
    m_pending = timer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(typingPauseMs);
    QPointer<FriendsController> self(this);
    SocialService &social = m_social;
    // Only the newest search's answer is shown: an earlier one that comes
    // late is for a text the page no longer shows.
    const quint64 number = ++m_searchSent;
    // The timer itself is the context, and no member of the page is used inside: the text and the
    // number are copies, and `self` turns null with the page. Using `this` here would break once
    // the page is gone.
    connect(timer, &QTimer::timeout, timer, [timer, self, &social, text = m_searchText, number] {
        timer->deleteLater();
        (void)search(self, social, text, number);
    });
    timer->start();

    // Only a change between searching and not searching touches the lists. Going from one search
    // text to another leaves them as they are.
    if (!wasSearching && searching())
        dropLists();
    else if (wasSearching && !searching())
        freshLists();
}

// The text is taken by value because the coroutine outlives the call that started it, and a
// reference could dangle by the time it resumes.
QCoro::Task<void> FriendsController::search(QPointer<FriendsController> self, SocialService &social,
                                            QString text, quint64 number)
{
    const std::optional<QJsonArray> found = co_await social.searchUsers(std::move(text));
    if (self)
        self->onSearchAnswer(found, number);
}

void FriendsController::onSearchAnswer(const std::optional<QJsonArray> &found, quint64 number)
{
    // Each change of text empties the results: only the newest text's
    // answer belongs on the page.
    if (number != m_searchSent)
        return;
    // Comes after the number check, so a late answer does not end the loading state of the newer
    // search.
    setSearchLoading(false);
    // A failure leaves the list empty, as the change of text made it.
    if (found)
        setSearchResults(*found);
}

// A count of 12 gives "(12)"; until a page with a count has arrived it gives "()".
QString FriendsController::friendsCount() const
{
    const QJsonValue count = m_page.toObject().value(QStringLiteral("count"));
    if (count.isDouble())
        return QStringLiteral("(") + QString::number(count.toDouble(), 'g', 15) + QStringLiteral(")");
    return QStringLiteral("(") + count.toString() + QStringLiteral(")");
}

int FriendsController::pageCount() const
{
    return friendsPageCount(m_page.toObject().value(QStringLiteral("count")));
}

void FriendsController::show()
{
    freshLists();
}

void FriendsController::freshLists()
{
    // Raising both numbers first makes the answers still under way outdated. Those answers no
    // longer clear the loading flags, so the flags are reset here.
    ++m_friendsAsk;
    ++m_requestsAsk;
    m_pageNumber = 0;
    m_shownPageNumber = 0;
    // Has to come before loadFriends(0): the page number is already 0, and with content still in
    // m_page that call would return without asking.
    m_page = QJsonValue(QJsonValue::Undefined);
    m_presence = {};
    m_friends.replace(QJsonArray());
    Q_EMIT friendsPageChanged();
    m_requests.replace(QJsonArray());
    setFriendsLoading(false);
    setRequestsLoading(false);

    loadFriends(0);
    setRequestsLoading(true);
    (void)fetchRequests(QPointer<FriendsController>(this), m_social, m_requestsAsk);
    m_presenceTimer.start();
}

// The rows and loading flags stay as they are, since freshLists() resets them when the search
// ends. Answers that arrive in between are dropped by their numbers.
void FriendsController::dropLists()
{
    ++m_friendsAsk;
    ++m_requestsAsk;
    m_presenceTimer.stop();
}

void FriendsController::loadFriends(int number)
{
    // Skips a page that is shown or already on its way. While page 3 loads over the content of
    // page 2, m_pageNumber is 3, so a second press on 3 sends nothing. Without any content the
    // page is asked for again, and the newer request replaces the older.
    if (number == m_pageNumber && !isNone(m_page.toObject().value(QStringLiteral("content"))))
        return;
    setFriendsLoading(true);
    m_pageNumber = number;
    (void)fetchFriends(QPointer<FriendsController>(this), m_social, number, ++m_friendsAsk);
}

QCoro::Task<void> FriendsController::fetchFriends(QPointer<FriendsController> self, SocialService &social,
                                                  int page, quint64 ask)
{
    const std::optional<QJsonValue> answer = co_await social.friends(page);
    if (self)
        self->onFriends(answer, page, ask);
}

void FriendsController::onFriends(const std::optional<QJsonValue> &page, int number, quint64 ask)
{
    if (ask != m_friendsAsk)
        return;
    if (!page) {
        // The page shown is still the one before: a press on the failed
        // page's button asks for it again.
        m_pageNumber = m_shownPageNumber;
        setFriendsLoading(false);
        return;
    }
    m_page = *page;
    m_shownPageNumber = number;
    // The records of the previous page say nothing of these friends.
    m_presence = {};
    // The friends are drawn before their presence is known, with lines made from the empty
    // records. Presence is then asked for under the same number, so moving to another page also
    // makes that answer outdated.
    showFriends(recordsOf(m_page.toObject().value(QStringLiteral("content"))));
    Q_EMIT friendsPageChanged();
    setFriendsLoading(false);
    (void)fetchPresence(QPointer<FriendsController>(this), m_social, shownUsernames(), ask);
}

QCoro::Task<void> FriendsController::fetchPresence(QPointer<FriendsController> self, SocialService &social,
                                                   QStringList usernames, quint64 ask)
{
    const std::optional<QJsonArray> records = co_await social.presence(std::move(usernames));
    if (self)
        self->onPresence(records, ask);
}

void FriendsController::onPresence(const std::optional<QJsonArray> &records, quint64 ask)
{
    // A failure keeps what the lines say.
    if (ask != m_friendsAsk || !records)
        return;
    m_presence = *records;
    // The entries stay the same; passing them through showFriends() again works out their lines
    // from the new records.
    showFriends(m_friends.records());
}

void FriendsController::refreshPresence()
{
    // The newest records grow old even when nobody answers.
    showFriends(m_friends.records());
    // While a page loads, m_friendsAsk already belongs to the new page but the rows are still
    // those of the old one. Asking now would let presence for the old names pass as the new
    // page's.
    if (m_friendsLoading || isNone(m_page))
        return;
    (void)fetchPresence(QPointer<FriendsController>(this), m_social, shownUsernames(), m_friendsAsk);
}

QStringList FriendsController::shownUsernames() const
{
    QStringList names;
    for (const RecordList::Row &row : m_friends.rows()) {
        const QJsonValue name = row.record.value(QStringLiteral("target"))[QStringLiteral("username")];
        if (name.isString())
            names << name.toString();
    }
    return names;
}

void FriendsController::showFriends(const QJsonArray &entries)
{
    // One time for the whole list, so that its lines are all reckoned from the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<RecordList::Row> rows;
    for (const QJsonValue &entry : entries) {
        const QJsonValue user = entry[QStringLiteral("target")];
        const QString name = UserText::name(user);
        // Without a name no record is the friend's: the row shows the level tag.
        const QString line = name.isEmpty() ? QString() : presenceLine(m_presence, now, name);
        rows.append({entry.toObject(),
                     {{userRole, QVariant::fromValue(user)},
                      {avatarRole, avatarUrl(m_mediaBase, user)},
                      {presenceRole, line}}});
    }
    // Only the rows whose line changed are drawn again.
    m_friends.replace(std::move(rows));
}

QCoro::Task<void> FriendsController::fetchRequests(QPointer<FriendsController> self, SocialService &social,
                                                   quint64 ask)
{
    const std::optional<QJsonValue> answer = co_await social.receivedRequests(0);
    if (self)
        self->onRequests(answer, ask);
}

void FriendsController::onRequests(const std::optional<QJsonValue> &answer, quint64 ask)
{
    if (ask != m_requestsAsk)
        return;
    // Precedes the failure check, so a failed request ends the loading state too and the list
    // stays empty, as freshLists() left it.
    setRequestsLoading(false);
    if (!answer)
        return;
    QList<RecordList::Row> rows;
    // The answer is itself the list, unlike the friends page, which keeps its records under
    // `content`.
    for (const QJsonValue &request : recordsOf(*answer)) {
        const QJsonValue sender = request[QStringLiteral("sender")];
        rows.append({request.toObject(),
                     {{userRole, QVariant::fromValue(sender)},
                      {avatarRole, avatarUrl(m_mediaBase, sender)},
                      {labelRole, acceptLabel},
                      {busyRole, false}}});
    }
    m_requests.replace(std::move(rows));
}

void FriendsController::accept(int index)
{
    if (index < 0 || index >= m_requests.size())
        return;
    const RecordList::Row &request = m_requests.rows().at(index);
    // Stops a second press while the first is being sent, and any press once the row shows a
    // result. After an error the row stays closed until the lists are loaded afresh.
    if (request.shown.value(busyRole).toBool() || request.shown.value(labelRole).toString() != acceptLabel)
        return;
    // Copied out of the row before setAcceptButton() replaces the rows.
    const QJsonValue username = request.record.value(QStringLiteral("sender"))[QStringLiteral("username")];
    // A request without a sender's name cannot be accepted.
    if (!username.isString() || username.toString().isEmpty()) {
        setAcceptButton(index, QStringLiteral("Ошибка"), false);
        return;
    }
    setAcceptButton(index, acceptLabel, true);
    (void)sendAccept(QPointer<FriendsController>(this), m_social, username.toString(), index, m_requestsAsk);
}

// The index stands for the same request throughout the wait: while m_requestsAsk is unchanged, the
// rows are replaced only by setAcceptButton(), which keeps their order.
QCoro::Task<void> FriendsController::sendAccept(QPointer<FriendsController> self, SocialService &social,
                                                QString username, int index, quint64 ask)
{
    const bool accepted = co_await social.accept(std::move(username));
    if (self)
        self->onAccepted(accepted, index, ask);
}

void FriendsController::onAccepted(bool accepted, int index, quint64 ask)
{
    // Neither list reloads: the request keeps its row with the new label.
    if (ask != m_requestsAsk)
        return;
    setAcceptButton(index, accepted ? QStringLiteral("Заявка принята") : QStringLiteral("Ошибка"), false);
}

// Changes a copy of the rows and hands the whole list back through replace(), as the other updates
// do. Only the label and the busy mark of one row differ.
void FriendsController::setAcceptButton(int index, const QString &label, bool busy)
{
    if (index < 0 || index >= m_requests.size())
        return;
    QList<RecordList::Row> rows = m_requests.rows();
    rows[index].shown.insert(labelRole, label);
    rows[index].shown.insert(busyRole, busy);
    m_requests.replace(std::move(rows));
}

void FriendsController::setSearchLoading(bool on)
{
    if (on == m_searchLoading)
        return;
    m_searchLoading = on;
    Q_EMIT searchLoadingChanged();
}

void FriendsController::setSearchResults(const QJsonArray &results)
{
    QList<RecordList::Row> rows;
    // Entries that are not objects are skipped, so a row's index can be lower than its place in
    // the answer.
    for (const QJsonValue &user : results)
        if (user.isObject())
            rows.append({user.toObject(), {{avatarRole, avatarUrl(m_mediaBase, user)}}});
    m_searchResults.replace(std::move(rows));
}

void FriendsController::setFriendsLoading(bool on)
{
    if (on == m_friendsLoading)
        return;
    m_friendsLoading = on;
    Q_EMIT friendsLoadingChanged();
}

// When freshLists() interrupts a load, the flag goes off and on again, and both changes are
// signalled.
void FriendsController::setRequestsLoading(bool on)
{
    if (on == m_requestsLoading)
        return;
    m_requestsLoading = on;
    Q_EMIT requestsLoadingChanged();
}

} // namespace vokarin
