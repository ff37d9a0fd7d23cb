/*
 * Builds the service's request paths for friends, user search, profiles and picture uploads, sends
 * them through ApiClient and turns the answers into optionals or bools. A call that takes a
 * username checks it for a dot segment first, then awaits the request, logs a failure and returns
 * none or false. Lists of users pass through knownUsers on their way to the record cache, while
 * the caller gets the answer without that filter. The coroutines use m_api and m_records after
 * suspending, so the service must outlive the calls in progress.
 */
#include "services/social/socialservice.h"

#include "services/api/apiclient.h"
#include "services/cache/recordcaches.h"

#include <QHttpMultiPart>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QUrl>

#include <cmath>

namespace vokarin {

namespace {

Q_LOGGING_CATEGORY(lcSocial, "vokarin.social")

bool isNone(const QJsonValue &value)
{
    // Undefined is what a missing key reads as, null is a key sent without a value; both count as
    // absent.
    return value.isNull() || value.isUndefined();
}

// Whether `username` cannot be put in a path; says so on the console.
bool refused(const char *call, const QString &username)
{
    // Percent-encoding can't help here: dots are unreserved, so pathSegment returns "." and ".."
    // unchanged.
    if (!isDotSegment(username))
        return false;
    qCWarning(lcSocial).noquote() << call << "refused: a user cannot be named" << username;
    return true;
}

// The user record inside each entry of a list (`target` of a friend,
// `sender` of a request).
QJsonArray usersOf(const QJsonValue &entries, const QString &field)
{
    QJsonArray users;
    // Anything but a list reads as an empty one. An entry without the field still adds a value,
    // which is not a record and is dropped later by knownUsers.
    for (const QJsonValue &entry : entries.toArray())
        users.append(entry.toObject().value(field));
    return users;
}

} // namespace

QString pathSegment(const QString &text)
{
    // The encoded form is pure ASCII, so reading it as Latin-1 loses nothing. For example "a/b"
    // becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool isDotSegment(const QString &text)
{
    return text == QLatin1String(".") || text == QLatin1String("..");
}

int friendsPageCount(const QJsonValue &count)
{
    // A number is taken directly; everything else goes through its text, so " 12 " counts as 12,
    // while null or an object gives an empty text that fails to parse and clears `ok`.
    bool ok = count.isDouble();
    const double n = ok ? count.toDouble() : count.toString().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" can parse as a double, so finiteness is checked separately.
    if (!ok || !std::isfinite(n) || n <= 0)
        return 0;
    // With a page size of 5, 10 friends give 2 pages, and 11 give 2.2, rounded up to 3.
    const double pages = std::ceil(n / SocialService::pageSize);
    // The limit is compared while the value is still a double, because converting one beyond the
    // range of int is undefined.
    return pages >= SocialService::maxPages ? SocialService::maxPages : int(pages);
}

QJsonArray knownUsers(const QJsonArray &users)
{
    QJsonArray known;
    for (const QJsonValue &user : users) {
        // A value that is not an object becomes an empty record here and fails the check for an
        // id.
        const QJsonObject record = user.toObject();
        // A record without an id could never be told apart from another, one
        // without a name never opened.
        if (isNone(record.value(QStringLiteral("id"))) ||
            !record.value(QStringLiteral("username")).isString())
            continue;
        known.append(record);
    }
    return known;
}

QString SocialService::friendsRequest(int page)
{
    return QStringLiteral("users/friends/my?size=%1&page=%2").arg(pageSize).arg(page);
}

QString SocialService::receivedRequestsRequest(int page)
{
    return QStringLiteral("users/friends/requests/received?size=%1&page=%2").arg(pageSize).arg(page);
}

QString SocialService::presenceRequest(const QStringList &usernames)
{
    QStringList encoded;
    encoded.reserve(usernames.size());
    // A comma inside a name is encoded as "%2C", so the plain commas added by the join only ever
    // separate names.
    for (const QString &name : usernames)
        encoded << pathSegment(name);
    return QStringLiteral("events/presense?users=") + encoded.join(QLatin1Char(','));
}

QString SocialService::userSearchRequest(const QString &text)
{
    return QStringLiteral("app2/users/search/") + pathSegment(text);
}

QString SocialService::acceptRequest(const QString &username)
{
    // Accepting, sending and removing differ by method as well as path: this one is used with PUT,
    // also by requestFriend through friendRequest.
    return QStringLiteral("users/friends/requests/") + pathSegment(username);
}

QString SocialService::userInfoRequest(const QString &username)
{
    return QStringLiteral("users/info/") + pathSegment(username);
}

QString SocialService::friendStatusRequest(const QString &username)
{
    return QStringLiteral("users/friends/status/") + pathSegment(username);
}

QString SocialService::removeFriendRequest(const QString &username)
{
    return QStringLiteral("users/friends/") + pathSegment(username);
}

QString SocialService::uploadRequest(const QString &kind)
{
    return QStringLiteral("media/a/upload/") + pathSegment(kind);
}

SocialService::SocialService(ApiClient &api, RecordCaches &records)
    : m_api(api)
    , m_records(records)
{
}

QCoro::Task<std::optional<QJsonValue>> SocialService::friends(int page)
{
    const QString path = friendsRequest(page);
    const ApiResponse response = co_await m_api.get(path);
    if (!response.ok()) {
        qCWarning(lcSocial).noquote() << path << response.error;
        co_return std::nullopt;
    }
    // An answer without a `content` list caches nothing, yet is still returned as it came.
    cache(usersOf(response.data.toObject().value(QStringLiteral("content")), QStringLiteral("target")));
    co_return response.data;
}

// The coroutines take their texts and lists by value, so that the arguments live in the
// coroutine's frame and remain valid after a suspension, even if the caller's own are gone.
QCoro::Task<std::optional<QJsonArray>> SocialService::presence(QStringList usernames)
{
    const QString path = presenceRequest(usernames);
    const ApiResponse response = co_await m_api.get(path);
    if (!response.ok()) {
        qCWarning(lcSocial).noquote() << "presence:" << response.error;
        co_return std::nullopt;
    }
    co_return response.data.toArray();
}

QCoro::Task<std::optional<QJsonValue>> SocialService::receivedRequests(int page)
{
    const QString path = receivedRequestsRequest(page);
    const ApiResponse response = co_await m_api.get(path);
    if (!response.ok()) {
        qCWarning(lcSocial).noquote() << path << response.error;
        co_return std::nullopt;
    }
    // Here the answer itself is the list, unlike friends, where it sits under `content`.
    cache(usersOf(response.data, QStringLiteral("sender")));
    co_return response.data;
}

QCoro::Task<bool> SocialService::accept(QString username)
{
    if (refused("accepting a friend request:", username))
        co_return false;
    const QString path = acceptRequest(username);
    const ApiResponse response = co_await m_api.request("PUT", path);
    if (!response.ok())
        qCWarning(lcSocial).noquote() << "accepting a friend request:" << response.error;
    co_return response.ok();
}

QCoro::Task<std::optional<QJsonArray>> SocialService::searchUsers(QString text)
{
    // An empty list means nobody was found, whereas none means the request failed; a dot segment
    // gives the former.
    if (isDotSegment(text))
        co_return QJsonArray();
    const ApiResponse response = co_await m_api.get(userSearchRequest(text));
    if (!response.ok()) {
        qCWarning(lcSocial).noquote() << "user search failed:" << response.error;
        co_return std::nullopt;
    }
    QJsonArray found;
    // Only the type is checked here, so a record lacking an id or a username is still returned to
    // the caller, though cache leaves it out.
    for (const QJsonValue &user : response.data.toObject().value(QStringLiteral("content")).toArray())
        if (user.isObject())
            found.append(user);
    cache(found);
    co_return found;
}

QCoro::Task<QJsonValue> SocialService::cachedUser(QString key)
{
    co_return co_await m_records.findCachedUser(std::move(key));
}

QCoro::Task<std::optional<QJsonObject>> SocialService::userInfo(QString username)
{
    if (refused("user info:", username))
        co_return std::nullopt;
    const ApiResponse response = co_await m_api.get(userInfoRequest(username));
    if (!response.ok()) {
        qCWarning(lcSocial).noquote() << "user info:" << response.error;
        co_return std::nullopt;
    }
    // Checked before the cache write, so an answer that is no record never reaches the cache.
    if (!response.data.isObject()) {
        qCWarning(lcSocial).noquote() << "user info: the answer is not a user";
        co_return std::nullopt;
    }
    (void)m_records.cacheUser(response.data);
    co_return response.data.toObject();
}

QCoro::Task<std::optional<QString>> SocialService::friendStatus(QString username)
{
    if (refused("friend status:", username))
        co_return std::nullopt;
    const ApiResponse response = co_await m_api.get(friendStatusRequest(username));
    if (!response.ok()) {
        qCWarning(lcSocial).noquote() << "friend status:" << response.error;
        co_return std::nullopt;
    }
    // An answer that is not text gives an empty string, which is distinct from the none of a
    // failed request.
    co_return response.data.toString();
}

QCoro::Task<bool> SocialService::requestFriend(QString username)
{
    if (refused("friend request:", username))
        co_return false;
    const ApiResponse response = co_await m_api.request("PUT", friendRequest(username));
    if (!response.ok())
        qCWarning(lcSocial).noquote() << "friend request:" << response.error;
    co_return response.ok();
}

QCoro::Task<bool> SocialService::removeFriend(QString username)
{
    if (refused("removing a friend:", username))
        co_return false;
    const ApiResponse response = co_await m_api.request("DELETE", removeFriendRequest(username));
    if (!response.ok())
        qCWarning(lcSocial).noquote() << "removing a friend:" << response.error;
    co_return response.ok();
}

QCoro::Task<bool> SocialService::upload(QString kind, QByteArray data, QString fileName, QString contentType)
{
    // Built when the request is sent (again after a session renewal), so the
    // bytes are shared, not copied.
    ApiClient::MultipartBuilder build = [data = std::move(data), fileName = std::move(fileName),
                                         contentType = std::move(contentType)]() {
        // Made anew on each call and without a parent, so nothing here deletes it: ownership
        // leaves with the returned pointer.
        auto *parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        // The captured name is const and must survive for a second build, so the quotes are
        // removed from a copy.
        QString name = fileName;
        // A quote would end the quoted filename early: `a"b.png` is sent as `ab.png`.
        name.remove(QLatin1Char('"'));
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"upload\"; filename=\"%1\"").arg(name));
        part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        part.setBody(data);
        parts->append(part);
        return parts;
    };
    const QString path = uploadRequest(kind);
    // The builder is moved into the body, so `build` and the picture it captured must not be used
    // after this line.
    const ApiResponse response = co_await m_api.request("POST", path, ApiClient::Body(std::move(build)));
    if (!response.ok())
        qCWarning(lcSocial).noquote() << "upload:" << response.error;
    co_return response.ok();
}

void SocialService::cache(const QJsonArray &users)
{
    (void)m_records.cacheUserList(knownUsers(users));
}

} // namespace vokarin
