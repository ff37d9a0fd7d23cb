#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class SourceResolver;
class Store;

/// What the player's settings menu lists on each page, and its keyboard use.
/// The open page itself is the screen's (`PlayerController::settingsMenuState`):
/// the screen tells this object which page shows, and this object asks the
/// screen for a change through its signals.
class PlayerMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the player screen")

public:
    /// The services outlive this object.
    PlayerMenu(Store &store, SourceResolver &sources, QString secondarySourceName, QObject *parent = nullptr);

    /// The page now shown; empty while the menu is closed.
    void setPage(const QString &page);
    /// A key released while the menu is open; true when the menu used it.
    bool handleKey(int key);

Q_SIGNALS:
    /// The menu asks the screen to show `page` (empty: close).
    void pageRequested(const QString &page);
    void speedChosen(double speed);

private:
    Store &m_store;
    SourceResolver &m_sources;
    const QString m_secondarySourceName;
    QString m_page;
};

} // namespace vokarin
