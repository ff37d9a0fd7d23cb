#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace vokarin {

class ApiClient;
class RecordCaches;

/// A username or a typed text as one segment of an address: everything but
/// the unreserved characters percent-encoded (UTF-8), "/", "?", "#", "%" too.
[[nodiscard]] QString pathSegment(const QString &text);

/// How many page buttons a friends list of `count` friends has: the count
/// divided by the page size, rounded up. A count that is missing, not a
/// number (a numeric text counts) or not above 0 has none; a huge one is
/// held at `maxPages`.
[[nodiscard]] int friendsPageCount(const QJsonValue &count);

/// The users of a list that can be told apart and opened: records with an
/// `id` and a `username`, in order.
[[nodiscard]] QJsonArray knownUsers(const QJsonArray &users);

/// What the friends page reads from the service. Every user received goes
/// into the user cache (not awaited), so that a profile opens at once.
/// Failures are written to the console and come back as "none".
///
/// A call may outlive the page that made it: its cache writes happen all the
/// same, and whether its answer still matters is the caller's decision.
class SocialService {
public:
    static constexpr int pageSize = 5;
    static constexpr int maxPages = 1000000;

    [[nodiscard]] static QString friendsRequest(int page);
    [[nodiscard]] static QString receivedRequestsRequest(int page);
    /// The usernames each encoded, the commas between them kept.
    [[nodiscard]] static QString presenceRequest(const QStringList &usernames);
    [[nodiscard]] static QString userSearchRequest(const QString &text);
    [[nodiscard]] static QString acceptRequest(const QString &username);

    /// Both outlive this object and every call it starts.
    SocialService(ApiClient &api, RecordCaches &records);
    SocialService(const SocialService &) = delete;
    SocialService &operator=(const SocialService &) = delete;

    /// One page of the user's friends as the service sent it (normally
    /// `content` and `count`); the `target` of each entry is cached.
    [[nodiscard]] QCoro::Task<std::optional<QJsonValue>> friends(int page);
    /// The presence records of these users; an answer that is not a list
    /// holds none.
    [[nodiscard]] QCoro::Task<std::optional<QJsonArray>> presence(QStringList usernames);
    /// One page of the friend requests the user received, as the service
    /// sent it (normally a list); the `sender` of each is cached.
    [[nodiscard]] QCoro::Task<std::optional<QJsonValue>> receivedRequests(int page);
    /// Accepts the request received from `username`; whether the service
    /// took it.
    [[nodiscard]] QCoro::Task<bool> accept(QString username);
    /// The users whose name matches `text` (an empty text too): the answer's
    /// `content`, records only, empty when it has none; all of them cached.
    [[nodiscard]] QCoro::Task<std::optional<QJsonArray>> searchUsers(QString text);

private:
    void cache(const QJsonArray &users);

    ApiClient &m_api;
    RecordCaches &m_records;
};

} // namespace vokarin
