/*
 * Keeps one user's profile in step with the page parameters and the store, and runs the friend
 * button and the picture uploads. refind picks the user and hands the record to setUser, which
 * settles ownership and the friend button and asks for the presence. Requests are static
 * coroutines that hold a QPointer to the page and the value of m_ask they started with; forget
 * raises m_ask, so a late answer finds a different number and is dropped. Uploads carry no such
 * number and report back as long as the page exists.
 */
#include "ui/pages/profile/profilecontroller.h"

#include "platform/workers.h"
#include "services/social/socialservice.h"
#include "ui/pages/picturenetwork.h"
#include "ui/pages/usertext.h"
#include "ui/store/store.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QThreadPool>

namespace vokarin {

namespace {

Q_LOGGING_CATEGORY(lcProfile, "vokarin.profile")

const QString none = QStringLiteral("none");
const QString sended = QStringLiteral("sended");
const QString received = QStringLiteral("received");
const QString friendStatusText = QStringLiteral("friend");

// Gives an empty string for a null user or a name that is not a string; callers read empty as "no
// user".
QString nameOf(const QJsonValue &user)
{
    const QJsonValue name = user[QStringLiteral("username")];
    return name.isString() ? name.toString() : QString();
}

} // namespace

QString friendButtonLabel(const QString &status)
{
    if (status == none)
        return QStringLiteral("Добавить в друзья");
    if (status == received)
        return QStringLiteral("Предлагает подружиться");
    if (status == sended)
        return QStringLiteral("Заявка отправлена");
    if (status == friendStatusText)
        return QStringLiteral("Удалить из друзей");
    return {};
}

ProfileController::ProfileController(Store &store, SocialService &social, QThreadPool &pictures,
                                     QUrl mediaBase, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_social(social)
    , m_pictures(pictures)
    , m_mediaBase(std::move(mediaBase))
{
    // Parameters change as a switch to another page begins (the user of the
    // next profile, whose own page asks for it): they are followed once the
    // change is done, and only while this page is still the one on screen.
    connect(
        &m_store, &Store::pagePropsChanged, this,
        [this] {
            // The call is queued, so the page is checked when it runs, not when the parameters
            // changed.
            if (m_store.pageId() == page::Profile)
                refind();
        },
        Qt::QueuedConnection);
    connect(&m_store, &Store::userInfoChanged, this, &ProfileController::refind);
    // The banner and avatar addresses depend on the revision and are announced by userChanged, so
    // the signal is passed on although the user is the same.
    connect(&m_store, &Store::pictureRevisionChanged, this, &ProfileController::userChanged);
}

QString ProfileController::username() const
{
    return nameOf(m_user);
}

QString ProfileController::level() const
{
    const QJsonValue level = m_user[QStringLiteral("level")];
    // 15 digits keep large levels in plain form: 1234567 stays "1234567", where the default 6
    // digits would give "1.23457e+06".
    if (level.isDouble())
        return QString::number(level.toDouble(), 'g', 15);
    return level.toString();
}

QUrl ProfileController::banner() const
{
    const QString name = username();
    if (name.isEmpty())
        return {};
    // The base is joined as text, so it has to end with a slash.
    return revisedPicture(
        QUrl(m_mediaBase.toString() + QStringLiteral("media/userbanner/") + pathSegment(name)),
        m_store.pictureRevision());
}

QUrl ProfileController::avatar() const
{
    return revisedPicture(avatarUrl(m_mediaBase, m_user), m_store.pictureRevision());
}

void ProfileController::show()
{
    // With the key cleared, refind takes even the same username as a new one and loads it afresh.
    // The forget here covers an empty username, for which refind returns before clearing anything.
    m_key.clear();
    forget();
    refind();
}

void ProfileController::forget()
{
    // Nothing of an earlier user stays on screen, and answers still coming
    // for one are dropped.
    ++m_ask;
    // Without this, updateFriendButton would take the status of the same user as already asked for
    // and send no new request.
    m_statusFor.clear();
    m_presenceArrived = false;
    if (!m_presenceLine.isEmpty()) {
        m_presenceLine.clear();
        Q_EMIT presenceChanged();
    }
    // Comes after m_ask is raised. A null user hides the friend button, ends ownership and asks
    // for no presence.
    setUser(QJsonValue());
}

void ProfileController::refind()
{
    const QString key = m_store.pageProps()[QStringLiteral("username")].toString();
    if (key.isEmpty())
        return;
    // The same key comes back here when the signed-in user's record changes; the shown user then
    // stays while the record is looked up again.
    if (key != m_key) {
        m_key = key;
        forget();
    }
    // Both depend on the store's user as well as the shown one, so they are updated even if the
    // lookup below brings nothing new.
    updateOwn();
    updateFriendButton();
    // The store already holds the signed-in user's record, so no request is made for it.
    if (key == nameOf(m_store.userInfo())) {
        setUser(m_store.userInfo());
        return;
    }
    (void)findUser(QPointer<ProfileController>(this), m_social, key, m_ask);
}

QCoro::Task<void> ProfileController::findUser(QPointer<ProfileController> self, SocialService &social,
                                              QString key, quint64 ask)
{
    // The cached record fills the page while the fresh one is on its way. If the fresh request
    // fails, the cached one stays. The page may be gone or showing someone else after either wait,
    // so `self` and `ask` are tested both times.
    const QJsonValue cached = co_await social.cachedUser(key);
    if (!self || ask != self->m_ask)
        co_return;
    if (cached.isObject())
        self->setUser(cached);
    const std::optional<QJsonObject> fresh = co_await social.userInfo(key);
    if (self && ask == self->m_ask && fresh)
        self->setUser(*fresh);
}

void ProfileController::setUser(const QJsonValue &user)
{
    if (user != m_user) {
        m_user = user;
        Q_EMIT userChanged();
    }
    updateOwn();
    updateFriendButton();
    const QString name = nameOf(m_user);
    // Runs for an unchanged user too: a failed presence request leaves m_presenceArrived false,
    // and the next record tries again. Once an answer has come, later records of this user do not
    // ask.
    if (m_user.isObject() && !m_presenceArrived && !name.isEmpty())
        (void)fetchPresence(QPointer<ProfileController>(this), m_social, name, m_ask);
}

void ProfileController::updateOwn()
{
    const QJsonValue ownId = m_store.userInfo()[QStringLiteral("id")];
    // Two records that both lack an id would compare equal, so a missing or null id is ruled out
    // first.
    const bool own =
        m_user.isObject() && !ownId.isUndefined() && !ownId.isNull() && ownId == m_user[QStringLiteral("id")];
    if (own == m_own)
        return;
    m_own = own;
    Q_EMIT ownChanged();
}

QCoro::Task<void> ProfileController::fetchPresence(QPointer<ProfileController> self, SocialService &social,
                                                   QString username, quint64 ask)
{
    QStringList names(username);
    const std::optional<QJsonArray> records = co_await social.presence(std::move(names));
    if (self)
        self->onPresence(records, ask);
}

void ProfileController::onPresence(const std::optional<QJsonArray> &records, quint64 ask)
{
    if (ask != m_ask || !records)
        return;
    // Set even when the line comes out the same or empty: the answer has arrived and need not be
    // asked for again.
    m_presenceArrived = true;
    const QString line = presenceLine(*records, QDateTime::currentSecsSinceEpoch());
    if (line == m_presenceLine)
        return;
    m_presenceLine = line;
    Q_EMIT presenceChanged();
}

void ProfileController::updateFriendButton()
{
    const QString me = nameOf(m_store.userInfo());
    const QString them = username();
    const bool shown = !me.isEmpty() && !them.isEmpty() && me != them;
    if (shown != m_friendShown) {
        m_friendShown = shown;
        Q_EMIT friendButtonChanged();
    }
    // A cached and then a fresh record of the same user both lead here; the second stops at this
    // test, so the status on screen is not reset.
    if (!shown || them == m_statusFor)
        return;
    m_statusFor = them;
    // A status of another user says nothing of this one: the loader shows
    // until this one's comes.
    m_friendStatus = none;
    setFriendBusy(true);
    // setFriendBusy is silent if the button was busy already, so the reset status needs a signal
    // of its own.
    Q_EMIT friendButtonChanged();
    (void)fetchStatus(QPointer<ProfileController>(this), m_social, them, m_ask);
}

QCoro::Task<void> ProfileController::fetchStatus(QPointer<ProfileController> self, SocialService &social,
                                                 QString username, quint64 ask)
{
    const std::optional<QString> status = co_await social.friendStatus(username);
    // A failure leaves the loader: there is nothing the button could offer.
    if (!self || ask != self->m_ask || !status || username != self->m_statusFor)
        co_return;
    self->m_friendStatus = *status;
    self->m_friendBusy = false;
    Q_EMIT self->friendButtonChanged();
}

void ProfileController::pressFriendButton()
{
    // One request at a time: the busy flag set below holds off further presses until the answer
    // clears it.
    if (!m_friendShown || m_friendBusy)
        return;
    // "sended" waits for the other user; an unknown status offers nothing.
    if (m_friendStatus != none && m_friendStatus != received && m_friendStatus != friendStatusText)
        return;
    setFriendBusy(true);
    (void)sendFriendRequest(QPointer<ProfileController>(this), m_social, m_statusFor, m_friendStatus, m_ask);
}

QCoro::Task<void> ProfileController::sendFriendRequest(QPointer<ProfileController> self,
                                                       SocialService &social, QString username,
                                                       QString status, quint64 ask)
{
    bool done = false;
    QString after;
    // "friend" is removed and becomes "none"; "none" is requested and becomes "sended"; "received"
    // is requested, which accepts the offer, and becomes "friend".
    if (status == friendStatusText) {
        done = co_await social.removeFriend(username);
        after = none;
    } else {
        done = co_await social.requestFriend(username);
        after = status == received ? friendStatusText : sended;
    }
    if (!self || ask != self->m_ask || username != self->m_statusFor)
        co_return;
    // After a failure the old status stays and the button is released, so the user can press
    // again.
    if (done)
        self->m_friendStatus = after;
    self->m_friendBusy = false;
    Q_EMIT self->friendButtonChanged();
}

void ProfileController::setFriendBusy(bool on)
{
    if (on == m_friendBusy)
        return;
    m_friendBusy = on;
    Q_EMIT friendButtonChanged();
}

void ProfileController::upload(const QString &kind, const QUrl &file)
{
    uploadPath(kind, file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void ProfileController::uploadPath(const QString &kind, const QString &path)
{
    if (!m_own || path.isEmpty() || (kind != QLatin1String("avatar") && kind != QLatin1String("banner")))
        return;
    // Counted down in onUploadDone, which sendPicture reaches for unreadable and refused pictures
    // too. Several uploads may run at once.
    ++m_uploading;
    Q_EMIT uploadingChanged();
    (void)sendPicture(QPointer<ProfileController>(this), m_social, m_store, m_pictures, kind, path);
}

QCoro::Task<void> ProfileController::sendPicture(QPointer<ProfileController> self, SocialService &social,
                                                 Store &store, QThreadPool &pool, QString kind, QString path)
{
    // Path and kind are captured by value, since the work runs on a pool thread, away from the
    // page's own.
    auto prepare = [path, kind] { return preparePicture(path, kind); };
    QFuture<PreparedPicture> preparing = runOn(pool, std::move(prepare));
    const PreparedPicture picture = co_await resultOf(std::move(preparing));
    bool sent = false;
    if (!picture.ok())
        qCWarning(lcProfile).noquote() << "nothing uploaded:" << picture.error;
    else
        sent = co_await social.upload(kind, picture.data, picture.fileName, picture.contentType);
    // The service keeps the picture's address: every view of it loads it
    // again, this page or not.
    if (sent)
        store.setPictureRevision(store.pictureRevision() + 1);
    // The store and the service come in as references of their own, so the steps above work
    // without the page; its message and counter need it.
    if (self)
        self->onUploadDone(kind, picture, sent);
}

void ProfileController::onUploadDone(const QString &kind, const PreparedPicture &picture, bool sent)
{
    --m_uploading;
    Q_EMIT uploadingChanged();
    // A picture that cannot be used says so in a line; why, in the console.
    if (!picture.ok()) {
        // A preview left from an earlier upload would otherwise stand beside the error.
        m_uploadPreview.clear();
        m_uploadMessage = QStringLiteral("Не удалось открыть изображение");
        Q_EMIT uploadChanged();
        Q_EMIT uploadFinished(false, picture.error);
        return;
    }
    if (sent) {
        // The preview is made from the bytes that were sent, so it needs no download from the
        // service.
        m_uploadPreview = dataAddress(picture);
        m_uploadMessage =
            (kind == QLatin1String("avatar") ? QStringLiteral("Аватар") : QStringLiteral("Баннер")) +
            QStringLiteral(" будет обновлен в скором времени");
    } else {
        m_uploadPreview.clear();
        m_uploadMessage = QStringLiteral("Произошла ошибка");
    }
    Q_EMIT uploadChanged();
    // Emitted last, so a receiver already finds the new message, preview and count in place.
    Q_EMIT uploadFinished(sent, sent ? QString() : QStringLiteral("the service refused the picture"));
}

} // namespace vokarin
