#pragma once

#include "ui/pages/recordlist.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class AnimeRepository;

/// The library page's loading: the ids of the anime the user watched most
/// recently, then those anime, in the order the service lists them. Keeps
/// nothing between showings and writes no cache file. Lives as long as one
/// showing of the page; its requests run to their end without it.
class LibraryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    /// The anime shown (role `anime`: the record as the service sent it).
    Q_PROPERTY(QAbstractItemModel *animes READ animes CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    /// `animes` outlives this object and what it starts.
    explicit LibraryController(AnimeRepository &animes, QObject *parent = nullptr);

    RecordList *animes() { return &m_shown; }
    bool loading() const { return m_loading; }

    /// Called each time the page is shown: starts from an empty list.
    Q_INVOKABLE void show();

Q_SIGNALS:
    void loadingChanged();

private:
    static QCoro::Task<void> load(QPointer<LibraryController> self, AnimeRepository &animes, int showing);
    /// Ends showing `showing` with `animes`, unless a later one has begun.
    void finish(int showing, const QJsonArray &animes);
    void setLoading(bool on);

    AnimeRepository &m_animes;
    RecordList m_shown;
    bool m_loading = false;
    int m_showing = 0;
};

} // namespace vokarin
