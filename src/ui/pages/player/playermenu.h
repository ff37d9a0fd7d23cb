#pragma once

#include "ui/pages/player/menuentries.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QAbstractItemModel;

namespace vokarin {

class SourceResolver;
class PlayerSelection;

/// What the player's settings menu lists on each page, and its keyboard use.
/// It holds the open page and the screen's playback speed, which the screen
/// shows and sets through it. Choices of a source, an episode or a
/// translation go to the screen's selection, which the screen follows.
///
/// The panels ("episodes", "translations") fetch the anime's upload list each
/// time they open (and when the anime changes while one is open) for their
/// "4K" and "1080p" marks; until it arrives, or when it fails, they list their
/// entries without marks.
class PlayerMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the player screen")

    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    /// The entries of the open page (roles: kind, label, detail, glyph, tags,
    /// marks [{text, colour}], picture, place, marked).
    Q_PROPERTY(QAbstractItemModel *entries READ entries CONSTANT)
    /// The entry the keyboard is on; -1 until an arrow is pressed on a page.
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
    /// The screen's playback speed, marked on the speed page: above 0.
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged)

public:
    /// The services outlive this object.
    PlayerMenu(PlayerSelection &selection, SourceResolver &sources, QString secondarySourceName,
               QObject *parent = nullptr);

    [[nodiscard]] QString page() const { return m_page; }
    [[nodiscard]] QAbstractItemModel *entries();
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] double speed() const { return m_speed; }
    void setSpeed(double speed);
    /// The open panel's upload list; empty until it has arrived.
    [[nodiscard]] QJsonArray uploads() const { return m_uploads; }

    /// Shows `page`; empty closes the menu.
    void setPage(const QString &page);
    /// A key released while the menu is open; true when the menu used it.
    /// Up and Down move the highlight, Enter chooses, Backspace goes back,
    /// Escape closes; every other key is the screen's.
    bool handleKey(int key);
    /// A click on entry `index` of the open page.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void pageChanged();
    void highlightedChanged();
    void speedChanged();
    /// The open panel's upload list was answered (also with nothing, when
    /// the request failed) or was dropped.
    void uploadsChanged();

private:
    static QCoro::Task<void> loadUploads(QPointer<PlayerMenu> self, qint64 animeId, quint64 request);
    void fetchUploads();
    void dropUploads();
    void rebuild();
    void setHighlighted(int index);
    [[nodiscard]] QList<MenuEntry> pageEntries() const;
    [[nodiscard]] QList<MenuEntry> episodeEntries() const;
    [[nodiscard]] QList<MenuEntry> translationEntries() const;

    PlayerSelection &m_selection;
    SourceResolver &m_sources;
    const QString m_secondarySourceName;
    QString m_page;
    MenuEntries m_entries;
    int m_highlighted = -1;
    double m_speed = 1;
    QJsonArray m_uploads;
    quint64 m_uploadsRequest = 0;
};

} // namespace vokarin
