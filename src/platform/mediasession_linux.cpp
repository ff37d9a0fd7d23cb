// MPRIS: the player on the session bus as org.mpris.MediaPlayer2.<name>,
// with the root and Player interfaces at /org/mpris/MediaPlayer2. Nothing
// here waits for the bus: the name is asked for and given back with calls
// whose answers come later.

#include "platform/mediasession.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcMpris, "vokarin.desktop")

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// One line per kind of trouble for the whole run, not one per episode.
std::atomic_bool g_toldNoBus{false};
std::atomic_bool g_toldNameTaken{false};

void tellOnce(std::atomic_bool &told, const QString &line)
{
    if (!told.exchange(true))
        qCWarning(lcMpris).noquote() << line;
}

// Whole microseconds for the bus: 12.5 seconds become 12500000. Rounding keeps a product just
// below a whole number from losing one. NaN and infinity give 0, since llround has no defined
// result for them.
qlonglong microseconds(double seconds)
{
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

// A track id is an object path: its own path under the player's, with
// anything a path may not hold turned into "_".
QDBusObjectPath trackPath(const QString &id)
{
    if (id.isEmpty())
        return QDBusObjectPath(kNoTrack);
    static const QRegularExpression notAllowed(QStringLiteral("[^A-Za-z0-9_]"));
    QString element = id;
    // The id "12:3-a" gives /net/vokarin/track/t12_3_a. The same id gives the same path each time,
    // which SetPosition() relies on to compare tracks.
    element.replace(notAllowed, QStringLiteral("_"));
    return QDBusObjectPath(QStringLiteral("/net/vokarin/track/t") + element);
}

} // namespace

namespace vokarin {

// Answers for the program as a whole. Identity and desktop entry are read from the session on each
// request, and Raise() is passed on as a signal.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    MprisRoot(QObject *object, MediaSession &session)
        : QDBusAbstractAdaptor(object)
        , m_session(session)
    {
    }

    [[nodiscard]] bool canQuit() const { return false; }
    [[nodiscard]] bool canRaise() const { return true; }
    [[nodiscard]] bool hasTrackList() const { return false; }
    [[nodiscard]] QString identity() const { return m_session.identity(); }
    [[nodiscard]] QString desktopEntry() const { return m_session.desktopEntry(); }
    [[nodiscard]] QStringList none() const { return {}; }

public Q_SLOTS:
    void Raise() { Q_EMIT m_session.raiseRequested(); }
    // The player is a screen of the program, not the program: closing it
    // from a widget is not offered (CanQuit is false).
    void Quit() {}

private:
    MediaSession &m_session;
};

// Translates between the bus and the session. Reads take the session's present values; writes and
// calls only emit requests, so a client that sets Volume reads the old value until the screen
// answers with setVolume().
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)

public:
    MprisPlayer(QObject *object, MediaSession &session)
        : QDBusAbstractAdaptor(object)
        , m_session(session)
    {
        // A jump needs a signal of its own, because changed() is never called for Position. With
        // `this` as context the connection ends when withdraw() deletes the adaptor.
        connect(&session, &MediaSession::seeked, this,
                [this](double seconds) { Q_EMIT Seeked(microseconds(seconds)); });
    }

    [[nodiscard]] QString playbackStatus() const
    {
        // The track decides first: without an id the answer is Stopped even while playing() is
        // true.
        if (m_session.track().id.isEmpty())
            return QStringLiteral("Stopped");
        return m_session.playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
    }
    [[nodiscard]] double rate() const { return m_session.rate(); }
    // With a range of 0.5 to 2, a rate of 1.5 is passed on and 3 is dropped. Until setRateRange()
    // is called both limits are 1, so only 1 gets through, besides the 0 that pauses.
    void setRate(double rate)
    {
        // A rate of 0 means pause to MPRIS; rates out of range are refused.
        if (rate == 0)
            Q_EMIT m_session.pauseRequested();
        else if (rate >= m_session.minimumRate() && rate <= m_session.maximumRate())
            Q_EMIT m_session.rateRequested(rate);
    }
    [[nodiscard]] QVariantMap metadata() const
    {
        const MediaTrack &track = m_session.track();
        QVariantMap map;
        // fromValue() keeps the D-Bus object path type, where a plain string would reach clients
        // as a string. With no track this is the NoTrack path and the only entry.
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath(track.id)));
        if (track.id.isEmpty())
            return map;
        if (track.length > 0)
            map.insert(QStringLiteral("mpris:length"), microseconds(track.length));
        if (!track.artUrl.isEmpty())
            map.insert(QStringLiteral("mpris:artUrl"), track.artUrl.toString());
        map.insert(QStringLiteral("xesam:title"), track.title);
        if (!track.album.isEmpty())
            map.insert(QStringLiteral("xesam:album"), track.album);
        // MPRIS defines the artist as a list of strings, so the single name is wrapped in one.
        if (!track.artist.isEmpty())
            map.insert(QStringLiteral("xesam:artist"), QStringList{track.artist});
        return map;
    }
    [[nodiscard]] double volume() const { return m_session.volume(); }
    // Values out of range are pulled in, not refused as with the rate: 1.4 asks for 1.0 and -0.2
    // for 0.
    void setVolume(double volume) { Q_EMIT m_session.volumeRequested(std::clamp(volume, 0.0, 1.0)); }
    [[nodiscard]] qlonglong position() const { return microseconds(m_session.position()); }
    [[nodiscard]] double minimumRate() const { return m_session.minimumRate(); }
    [[nodiscard]] double maximumRate() const { return m_session.maximumRate(); }
    [[nodiscard]] bool canGoNext() const { return m_session.canGoNext(); }
    [[nodiscard]] bool no() const { return false; }
    [[nodiscard]] bool yes() const { return true; }

public Q_SLOTS:
    void Next()
    {
        if (m_session.canGoNext())
            Q_EMIT m_session.nextRequested();
    }
    void Previous() {}
    void Pause() { Q_EMIT m_session.pauseRequested(); }
    void PlayPause() { Q_EMIT m_session.playPauseRequested(); }
    // Handled as a pause: the track stays, so once the screen has paused the status is Paused, not
    // Stopped.
    void Stop() { Q_EMIT m_session.pauseRequested(); }
    void Play() { Q_EMIT m_session.playRequested(); }
    void Seek(qlonglong offset) { Q_EMIT m_session.seekRequested(double(offset) / 1e6); }
    // The position is absolute: 90000000 asks for second 90. The empty id is ruled out first,
    // because trackPath() would turn it into the NoTrack path and a call naming that path would
    // match.
    void SetPosition(const QDBusObjectPath &track, qlonglong position)
    {
        // A request for a track that no longer plays is dropped, as MPRIS asks.
        if (m_session.track().id.isEmpty() || track != trackPath(m_session.track().id) || position < 0)
            return;
        Q_EMIT m_session.positionRequested(double(position) / 1e6);
    }
    void OpenUri(const QString &) {}

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MediaSession &m_session;
};

// Carries the session to the bus. publish() registers the object and asks for a name; the answer
// comes later through the event loop, and only then is m_ownedName filled. The session's signals
// stay connected throughout, and changed() drops them while nothing is published.
class MediaSession::Backend : public QObject {
public:
    explicit Backend(MediaSession &session)
        : m_session(session)
        , m_bus(QDBusConnection::sessionBus())
    {
        // PlaybackStatus goes along because it depends on the track id too: going from no track to
        // a paused one turns Stopped into Paused without a playingChanged.
        connect(&session, &MediaSession::trackChanged, this, [this] {
            changed({QStringLiteral("Metadata"), QStringLiteral("PlaybackStatus")});
        });
        connect(&session, &MediaSession::playingChanged, this,
                [this] { changed({QStringLiteral("PlaybackStatus")}); });
        connect(&session, &MediaSession::rateChanged, this, [this] { changed({QStringLiteral("Rate")}); });
        connect(&session, &MediaSession::volumeChanged, this,
                [this] { changed({QStringLiteral("Volume")}); });
        connect(&session, &MediaSession::canGoNextChanged, this,
                [this] { changed({QStringLiteral("CanGoNext")}); });
    }

    ~Backend() override { withdraw(); }

    void publish()
    {
        if (m_published)
            return;
        // Giving up here or at the registration leaves m_published false, so a later publish()
        // tries again.
        if (!m_bus.isConnected()) {
            tellOnce(g_toldNoBus,
                     QStringLiteral("No session bus: media keys and the desktop's player widgets are off"));
            return;
        }
        m_object = new QObject(this);
        m_player = new MprisPlayer(m_object, m_session);
        new MprisRoot(m_object, m_session);
        if (!m_bus.registerObject(kObjectPath, m_object, QDBusConnection::ExportAdaptors)) {
            tellOnce(g_toldNameTaken, QStringLiteral("The player's place on the session bus is taken: "
                                                     "media keys and the desktop's player widgets are off"));
            delete m_object;
            m_object = nullptr;
            m_player = nullptr;
            return;
        }
        m_published = true;
        // Asked for only after the object is registered: clients find players by name and may read
        // properties as soon as it appears. The name is sent as given, so name() must be a full
        // bus name.
        requestName(m_session.name(), true);
    }

    void withdraw()
    {
        if (!m_published)
            return;
        m_published = false;
        m_bus.unregisterObject(kObjectPath);
        // Every name asked for is given back, owned or still on its way: the
        // bus answers one program's calls in order, so a request that is
        // granted later is released right after.
        for (const QString &name : std::as_const(m_requested))
            (void)m_bus.asyncCall(busCall(QStringLiteral("ReleaseName"), {name}));
        m_requested.clear();
        m_ownedName.clear();
        // Makes answers still on their way stale. After publish, withdraw and publish again, the
        // first answer carries generation 0 while the counter is 1, so it can't fill m_ownedName
        // with a name already released.
        ++m_generation;
        delete m_object;
        m_object = nullptr;
        m_player = nullptr;
    }

    [[nodiscard]] bool active() const { return m_published && !m_ownedName.isEmpty(); }
    [[nodiscard]] QString ownedName() const { return m_ownedName; }

private:
    static QDBusMessage busCall(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        return call;
    }

    // Runs at most twice per publish(): with `first` for the plain name, then without it for the
    // fallback, which ends the attempts.
    void requestName(const QString &name, bool first)
    {
        // Makes the bus refuse a held name at once instead of queueing for it; the fallback
        // depends on that. It must be a uint, since QtDBus takes the argument's type from the
        // variant and the bus expects an unsigned one.
        constexpr uint doNotQueue = 4;
        constexpr uint primaryOwner = 1;
        // Noted before any answer, so withdraw() can release the name while the request is still
        // under way.
        m_requested.append(name);
        const QDBusPendingCall pending =
            m_bus.asyncCall(busCall(QStringLiteral("RequestName"), {name, doNotQueue}));
        // A child of this object: if the backend goes first, so does the watcher, and the handler
        // never runs on a dead `this`.
        auto *watcher = new QDBusPendingCallWatcher(pending, this);
        const quint64 generation = m_generation;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name, first, generation] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            const bool owned = !reply.isError() && reply.value() == primaryOwner;
            if (generation != m_generation)
                return;
            if (owned) {
                m_ownedName = name;
                return;
            }
            if (first) {
                // Another copy has the plain name: MPRIS lets each further
                // copy take one of its own.
                tellOnce(g_toldNameTaken,
                         QStringLiteral("%1 is taken on the session bus; this copy's player is %1.instance%2")
                             .arg(name)
                             .arg(QCoreApplication::applicationPid()));
                // The name "a.b" and process id 4321 give "a.b.instance4321".
                requestName(QStringLiteral("%1.instance%2").arg(name).arg(QCoreApplication::applicationPid()),
                            false);
                return;
            }
            // The fallback failed too. The object stays registered, but m_ownedName stays empty
            // and active() false.
            tellOnce(g_toldNameTaken, QStringLiteral("No name on the session bus for the player: %1")
                                          .arg(reply.isError() ? reply.error().message() : name));
        });
    }

    // Desktop widgets follow the player through PropertiesChanged.
    void changed(const QStringList &names)
    {
        if (!m_published)
            return;
        QVariantMap values;
        // Read through the adaptor's properties, so the signal carries the value a client would
        // get by asking. Each name must match a Q_PROPERTY of MprisPlayer; m_player is set
        // whenever m_published is.
        for (const QString &name : names)
            values.insert(name, m_player->property(name.toLatin1().constData()));
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The last list is for properties that changed but are named without a value; it is empty
        // because the values are sent along.
        signal << kPlayerInterface << values << QStringList();
        (void)m_bus.send(signal);
    }

    MediaSession &m_session;
    QDBusConnection m_bus;
    QObject *m_object = nullptr;
    MprisPlayer *m_player = nullptr;
    bool m_published = false;
    QString m_ownedName;
    // Names asked for since publish(), refused ones included; releasing one that isn't held has no
    // effect.
    QStringList m_requested;
    quint64 m_generation = 0;
};

MediaSession::MediaSession(QString name, QString identity, QString desktopEntry, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_identity(std::move(identity))
    , m_desktopEntry(std::move(desktopEntry))
    , m_backend(std::make_unique<Backend>(*this))
{
}

// Defaulted here, where Backend is complete, as unique_ptr needs that to delete it. m_backend is
// declared last and so is destroyed first, while the session's other members still exist.
MediaSession::~MediaSession() = default;

void MediaSession::publish()
{
    m_backend->publish();
}

void MediaSession::withdraw()
{
    m_backend->withdraw();
}

bool MediaSession::active() const
{
    return m_backend->active();
}

QString MediaSession::publishedName() const
{
    return m_backend->ownedName();
}

} // namespace vokarin

#include "mediasession_linux.moc"
