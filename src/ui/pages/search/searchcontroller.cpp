#include "ui/pages/search/searchcontroller.h"

#include "services/catalogue/animerepository.h"

#include <QCoreApplication>

namespace vokarin {

SearchController::SearchController(AnimeRepository &animes, QObject *parent)
    : QObject(parent)
    , m_animes(animes)
    , m_results(QStringLiteral("anime"), {}, RecordList::idOf, this)
{
}

// A pending search stays: the user typed it, and its results still go into
// the anime cache.
SearchController::~SearchController() = default;

QString SearchController::heading() const
{
    if (m_text.isEmpty())
        return QStringLiteral("Начните писать");
    return QStringLiteral("Поиск \"") + m_text + QStringLiteral("\":");
}

void SearchController::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    if (m_pending)
        m_pending->deleteLater();
    setLoading(true);

    auto *timer = new QTimer(QCoreApplication::instance());
    m_pending = timer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(typingPauseMs);
    QPointer<SearchController> self(this);
    AnimeRepository &animes = m_animes;
    // Only the newest search's answer is shown: an earlier one that comes
    // late is for a text the page no longer shows.
    const quint64 number = ++m_sent;
    connect(timer, &QTimer::timeout, timer, [timer, self, &animes, keyword = m_text, number] {
        timer->deleteLater();
        (void)search(self, animes, keyword, number);
    });
    timer->start();
}

QCoro::Task<void> SearchController::search(QPointer<SearchController> self, AnimeRepository &animes,
                                           QString keyword, quint64 number)
{
    const std::optional<QJsonArray> found = co_await animes.search(std::move(keyword));
    if (self)
        self->onAnswer(found, number);
}

void SearchController::onAnswer(const std::optional<QJsonArray> &found, quint64 number)
{
    if (number < m_shown)
        return;
    m_shown = number;
    if (number == m_sent)
        setLoading(false);
    // A failure keeps what is shown; the cards of anime the new answer
    // still holds stay as they are.
    if (found)
        m_results.replace(*found);
}

void SearchController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

} // namespace vokarin
