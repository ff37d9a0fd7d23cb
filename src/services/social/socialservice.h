#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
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

/// "." and "..": every address parser folds such a segment into the path
/// around it ("users/info/.." is "users/"), so no call can name a user so.
[[nodiscard]] bool isDotSegment(const QString &text);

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
/// Failures are written to the console and come back as "none"; a call that
/// names a user by a dot segment is refused so, before anything is sent.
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
    [[nodiscard]] static QString userInfoRequest(const QString &username);
    [[nodiscard]] static QString friendStatusRequest(const QString &username);
    /// PUT sends a request to `username`, or accepts the one received.
    [[nodiscard]] static QString friendRequest(const QString &username) { return acceptRequest(username); }
    [[nodiscard]] static QString removeFriendRequest(const QString &username);
    /// `kind` is "avatar" or "banner".
    [[nodiscard]] static QString uploadRequest(const QString &kind);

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
    /// A dot segment finds nobody without asking.
    [[nodiscard]] QCoro::Task<std::optional<QJsonArray>> searchUsers(QString text);

    /// The user kept in the user cache under `key`: by `id` when the key
    /// holds a hyphen, else by `username`; null when there is none.
    [[nodiscard]] QCoro::Task<QJsonValue> cachedUser(QString key);
    /// The user as the service has it now, put into the user cache (not
    /// awaited); none on failure or when the answer is not a record.
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> userInfo(QString username);
    /// "none", "sended", "received", "friend" or whatever else the service
    /// answered; none on failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> friendStatus(QString username);
    /// Sends a friend request to `username` (or accepts the one received).
    [[nodiscard]] QCoro::Task<bool> requestFriend(QString username);
    [[nodiscard]] QCoro::Task<bool> removeFriend(QString username);
    /// Posts one picture as the multipart part "upload"; whether the service
    /// took it.
    [[nodiscard]] QCoro::Task<bool> upload(QString kind, QByteArray data, QString fileName,
                                           QString contentType);

private:
    void cache(const QJsonArray &users);

    ApiClient &m_api;
    RecordCaches &m_records;
};

} // namespace vokarin
