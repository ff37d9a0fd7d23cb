#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace vokarin {

/// What the desktop's media controls show about the playing episode.
struct MediaTrack {
    /// Stays the same while the same episode of the same translation plays;
    /// a request to go to a position names it.
    QString id;
    QString title;
    QString album;
    QString artist;
    QUrl artUrl;
    /// Seconds; 0 while unknown.
    double length = 0;

    friend bool operator==(const MediaTrack &, const MediaTrack &) = default;
};

/// The player as the desktop sees it: media keys, "now playing" widgets and
/// the like (MPRIS on Linux). The screen keeps its state here and answers its
/// requests; the system's side is published from `publish()` until
/// `withdraw()` or the end of this object. Where the system offers no such
/// service, or refuses this program a place on it, the state is kept and the
/// requests never come: the player works on without.
class MediaSession : public QObject {
    Q_OBJECT

public:
    /// `name` is this program's name on the bus; `identity` the name people see.
    MediaSession(QString name, QString identity, QString desktopEntry, QObject *parent = nullptr);
    ~MediaSession() override;

    void publish();
    void withdraw();
    /// Published and accepted by the system.
    [[nodiscard]] bool active() const;
    /// The name the system gave: `name()`, or one of its own when another
    /// copy holds that; empty while none is held.
    [[nodiscard]] QString publishedName() const;

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString identity() const { return m_identity; }
    [[nodiscard]] QString desktopEntry() const { return m_desktopEntry; }

    [[nodiscard]] const MediaTrack &track() const { return m_track; }
    void setTrack(const MediaTrack &track);
    [[nodiscard]] bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    /// Seconds. Read when asked for, never announced on its own.
    [[nodiscard]] double position() const { return m_position; }
    void setPosition(double seconds) { m_position = seconds; }
    [[nodiscard]] double rate() const { return m_rate; }
    void setRate(double rate);
    /// 0..1.
    [[nodiscard]] double volume() const { return m_volume; }
    void setVolume(double volume);
    [[nodiscard]] bool canGoNext() const { return m_canGoNext; }
    void setCanGoNext(bool can);
    /// The position moved other than by playing on: to `seconds`.
    void announceSeek(double seconds);

    [[nodiscard]] double minimumRate() const { return m_minimumRate; }
    [[nodiscard]] double maximumRate() const { return m_maximumRate; }
    void setRateRange(double minimum, double maximum);

    /// The system's side; its own file per system.
    class Backend;

Q_SIGNALS:
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void nextRequested();
    /// Seconds forward (negative: back).
    void seekRequested(double offset);
    /// Only for the track shown now.
    void positionRequested(double seconds);
    void rateRequested(double rate);
    /// 0..1.
    void volumeRequested(double volume);
    void raiseRequested();

    // For the system's side.
    void trackChanged();
    void playingChanged();
    void rateChanged();
    void volumeChanged();
    void canGoNextChanged();
    void seeked(double seconds);

private:
    const QString m_name;
    const QString m_identity;
    const QString m_desktopEntry;
    MediaTrack m_track;
    bool m_playing = false;
    double m_position = 0;
    double m_rate = 1;
    double m_volume = 1;
    bool m_canGoNext = false;
    double m_minimumRate = 1;
    double m_maximumRate = 1;
    std::unique_ptr<Backend> m_backend;
};

} // namespace vokarin
