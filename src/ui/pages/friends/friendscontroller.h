#pragma once

#include "ui/pages/recordlist.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vokarin {

class SocialService;

/// The friends page: while the search text is empty, the user's friends (five
/// a page, with what each is doing) beside the friend requests received;
/// otherwise the users found for the text, asked for once the user stops
/// typing for 1.5 s. Lives as long as one showing of the page; a search still
/// waiting when the page goes is sent all the same (its users reach the user
/// cache) without touching the page.
class FriendsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// "Поиск "{text}":".
    Q_PROPERTY(QString searchHeading READ searchHeading NOTIFY searchTextChanged)
    /// Whether the search results stand in place of the two lists.
    Q_PROPERTY(bool searching READ searching NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchLoading READ searchLoading NOTIFY searchLoadingChanged)
    /// The users found. Roles: `user` (the record as the service sent it),
    /// `avatarUrl`.
    Q_PROPERTY(QAbstractItemModel *searchResults READ searchResults CONSTANT)

    /// The entries of the friends page shown. Roles: `entry` (the record as
    /// the service sent it), `user` (its `target`), `avatarUrl`, `presenceLine`
    /// (what the friend is doing; empty when unknown, and the row shows the
    /// level tag instead).
    Q_PROPERTY(QAbstractItemModel *friends READ friends CONSTANT)
    /// "({count})", "()" until a page has come.
    Q_PROPERTY(QString friendsCount READ friendsCount NOTIFY friendsPageChanged)
    /// How many page buttons the friends list has.
    Q_PROPERTY(int pageCount READ pageCount NOTIFY friendsPageChanged)
    Q_PROPERTY(bool friendsLoading READ friendsLoading NOTIFY friendsLoadingChanged)

    /// The friend requests received. Roles: `request` (the record as the
    /// service sent it), `user` (its `sender`), `avatarUrl`, and its accept
    /// button's `acceptLabel` and `acceptBusy`.
    Q_PROPERTY(QAbstractItemModel *requests READ requests CONSTANT)
    Q_PROPERTY(bool requestsLoading READ requestsLoading NOTIFY requestsLoadingChanged)

public:
    static constexpr int typingPauseMs = 1500;

    /// `social` outlives this object and every request it starts. While the
    /// lists show, the friends' presence is read again every
    /// `presenceRefreshMs`, so that their lines follow what they do without
    /// leaving the page.
    FriendsController(SocialService &social, QUrl mediaBase, int presenceRefreshMs,
                      QObject *parent = nullptr);
    ~FriendsController() override;

    [[nodiscard]] QString searchText() const { return m_searchText; }
    /// Every change of the input.
    void setSearchText(const QString &text);
    [[nodiscard]] QString searchHeading() const;
    [[nodiscard]] bool searching() const { return !m_searchText.isEmpty(); }
    [[nodiscard]] bool searchLoading() const { return m_searchLoading; }
    [[nodiscard]] RecordList *searchResults() { return &m_searchResults; }

    [[nodiscard]] RecordList *friends() { return &m_friends; }
    [[nodiscard]] QString friendsCount() const;
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] bool friendsLoading() const { return m_friendsLoading; }

    [[nodiscard]] RecordList *requests() { return &m_requests; }
    [[nodiscard]] bool requestsLoading() const { return m_requestsLoading; }

    /// Called each time the page is shown: both lists load their first page.
    Q_INVOKABLE void show();
    /// Loads friends page `number` (from 0), unless it is the one shown.
    Q_INVOKABLE void loadFriends(int number);
    /// Accepts the request at `index`; only while its button says "Принять".
    Q_INVOKABLE void accept(int index);

Q_SIGNALS:
    void searchTextChanged();
    void searchLoadingChanged();
    void friendsPageChanged();
    void friendsLoadingChanged();
    void requestsLoadingChanged();

private:
    static QCoro::Task<void> search(QPointer<FriendsController> self, SocialService &social, QString text,
                                    quint64 number);
    static QCoro::Task<void> fetchFriends(QPointer<FriendsController> self, SocialService &social, int page,
                                          quint64 ask);
    static QCoro::Task<void> fetchPresence(QPointer<FriendsController> self, SocialService &social,
                                           QStringList usernames, quint64 ask);
    static QCoro::Task<void> fetchRequests(QPointer<FriendsController> self, SocialService &social,
                                           quint64 ask);
    static QCoro::Task<void> sendAccept(QPointer<FriendsController> self, SocialService &social,
                                        QString username, int index, quint64 ask);

    void onSearchAnswer(const std::optional<QJsonArray> &found, quint64 number);
    void onFriends(const std::optional<QJsonValue> &page, int number, quint64 ask);
    void onPresence(const std::optional<QJsonArray> &records, quint64 ask);
    void onRequests(const std::optional<QJsonValue> &answer, quint64 ask);
    void onAccepted(bool accepted, int index, quint64 ask);

    /// Empties both lists and loads their first page.
    void freshLists();
    /// The lists give way to the search: answers still coming are dropped.
    void dropLists();
    void refreshPresence();
    /// Shows `entries` as the friends, with their presence lines from the
    /// records held, as they are by now.
    void showFriends(const QJsonArray &entries);
    [[nodiscard]] QStringList shownUsernames() const;
    void setAcceptButton(int index, const QString &label, bool busy);
    void setSearchLoading(bool on);
    void setSearchResults(const QJsonArray &results);
    void setFriendsLoading(bool on);
    void setRequestsLoading(bool on);

    SocialService &m_social;
    const QUrl m_mediaBase;

    QString m_searchText;
    bool m_searchLoading = false;
    RecordList m_searchResults;
    /// The search waiting for the typing to pause; it is not this object's
    /// child, so that it outlives the page (the application holds it).
    QPointer<QTimer> m_pending;
    quint64 m_searchSent = 0;

    /// The page asked for last.
    int m_pageNumber = 0;
    /// The page `m_page` holds.
    int m_shownPageNumber = 0;
    /// The friends page as the service sent it; undefined until one came.
    QJsonValue m_page = QJsonValue(QJsonValue::Undefined);
    RecordList m_friends;
    bool m_friendsLoading = false;
    QJsonArray m_presence;
    /// Numbers the friends page asked for last: an answer for an earlier ask
    /// is for a page no longer wanted.
    quint64 m_friendsAsk = 0;
    QTimer m_presenceTimer;

    RecordList m_requests;
    bool m_requestsLoading = false;
    quint64 m_requestsAsk = 0;
};

} // namespace vokarin
