#pragma once

#include "ui/pages/recordlist.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

class AnimeRepository;

/// The search page: waits until the user stops typing for 1.5 s, then asks
/// for the anime matching the text. Lives as long as one showing of the page.
/// A search still waiting when the page goes is sent all the same (its
/// results reach the anime cache) without touching the page.
class SearchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// "Начните писать", or "Поиск "{text}":".
    Q_PROPERTY(QString heading READ heading NOTIFY textChanged)
    /// Waiting for the user to stop typing, or for the newest answer.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// The anime found (role `anime`: the record as the service sent it).
    Q_PROPERTY(QAbstractItemModel *results READ results CONSTANT)

public:
    static constexpr int typingPauseMs = 1500;

    /// `animes` outlives this object and every search it starts.
    explicit SearchController(AnimeRepository &animes, QObject *parent = nullptr);
    ~SearchController() override;

    [[nodiscard]] QString text() const { return m_text; }
    /// Every change of the input.
    void setText(const QString &text);
    [[nodiscard]] QString heading() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] RecordList *results() { return &m_results; }

Q_SIGNALS:
    void textChanged();
    void loadingChanged();

private:
    static QCoro::Task<void> search(QPointer<SearchController> self, AnimeRepository &animes, QString keyword,
                                    quint64 number);
    void onAnswer(const std::optional<QJsonArray> &found, quint64 number);
    void setLoading(bool loading);

    AnimeRepository &m_animes;
    QString m_text;
    bool m_loading = false;
    RecordList m_results;
    /// The search waiting for the typing to pause; it is not this object's
    /// child, so that it outlives the page (the application holds it).
    QPointer<QTimer> m_pending;
    quint64 m_sent = 0;
    quint64 m_shown = 0;
};

} // namespace vokarin
