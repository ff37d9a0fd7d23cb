/*
 * Mints random opaque tokens and decides whether a presented one still counts. Two hashes hold the
 * state: sessions by id, each carrying its current refresh token, and access tokens by their text,
 * each pointing back to a session id. A login opens a session, later calls find it again through
 * the refresh token, and an access check goes from token to session. Expiring and revoking change
 * stored fields and remove nothing, so an expired access token is still told apart from an unknown
 * one until clear().
 */
#include "auth.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>

namespace standin {

namespace {
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

QByteArray TokenStore::newToken(const char *prefix)
{
    // 32 bytes are exactly eight quint32 words, so the fill leaves no byte uninitialized. A size
    // not divisible by four would leave a tail unfilled.
    QByteArray raw(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    // Without padding, 32 bytes become 43 characters after the prefix, in an alphabet that needs
    // no escaping in a URL.
    return QByteArray(prefix) + raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray TokenStore::issueAccess(int session)
{
    const QByteArray token = newToken("at.");
    m_access.insert(token, Access{session, now() + accessLifetimeMs});
    return token;
}

TokenStore::Pair TokenStore::login(const QString &username)
{
    Session s;
    // Ids start at 1 and clear() does not rewind the counter, so an id is not handed out twice and
    // 0 stays free to mean "no session" in revokeToken().
    s.id = m_nextSession++;
    s.username = username;
    s.refresh = newToken("rt.");
    s.refreshExpiry = now() + refreshLifetimeMs;
    m_sessions.insert(s.id, s);
    return Pair{issueAccess(s.id), s.refresh};
}

TokenStore::Session *TokenStore::sessionOfRefresh(const QByteArray &token)
{
    if (token.isEmpty())
        return nullptr;
    for (auto &s : m_sessions) {
        // The pointer leads into m_sessions and holds only until that hash gains or loses an
        // entry. The callers then insert into m_access alone, which leaves it valid.
        if (s.refresh == token)
            return (s.revoked || s.refreshExpiry <= now()) ? nullptr : &s;
    }
    return nullptr;
}

std::optional<TokenStore::Pair> TokenStore::refresh(const QByteArray &refreshToken)
{
    Session *s = sessionOfRefresh(refreshToken);
    if (!s)
        return std::nullopt;
    // Overwriting the field is the whole rotation: the old text matches no session from here on.
    // Access tokens issued earlier keep their own expiry.
    s->refresh = newToken("rt.");
    s->refreshExpiry = now() + refreshLifetimeMs;
    return Pair{issueAccess(s->id), s->refresh};
}

std::optional<QByteArray> TokenStore::access(const QByteArray &refreshToken)
{
    Session *s = sessionOfRefresh(refreshToken);
    if (!s)
        return std::nullopt;
    return issueAccess(s->id);
}

TokenStore::Check TokenStore::checkAccess(const QByteArray &accessToken) const
{
    if (accessToken.isEmpty())
        return {State::Missing, {}};
    const auto it = m_access.constFind(accessToken);
    if (it == m_access.cend())
        return {State::Unknown, {}};
    // Sessions leave the table only in clear(), which empties both tables, so the id of a known
    // access token has its session here.
    const Session session = m_sessions.value(it->session);
    // Revocation is tested before expiry, so a token that is both reports Revoked.
    if (session.revoked)
        return {State::Revoked, session.username};
    if (it->expiry <= now())
        return {State::Expired, session.username};
    return {State::Valid, session.username};
}

int TokenStore::expireToken(const QByteArray &token)
{
    if (auto it = m_access.find(token); it != m_access.end()) {
        it->expiry = now() - 1;
        return 1;
    }
    for (auto &s : m_sessions) {
        if (s.refresh == token) {
            s.refreshExpiry = now() - 1;
            return 1;
        }
    }
    return 0;
}

int TokenStore::expireUser(const QString &username, bool access, bool refresh)
{
    // Counts tokens, not sessions: one session with three access tokens gives 4 when both flags
    // are set. Tokens that had already expired are counted too.
    int count = 0;
    for (auto &s : m_sessions) {
        if (s.username != username)
            continue;
        if (refresh) {
            s.refreshExpiry = now() - 1;
            ++count;
        }
        if (access) {
            for (auto &a : m_access) {
                if (a.session == s.id) {
                    a.expiry = now() - 1;
                    ++count;
                }
            }
        }
    }
    return count;
}

int TokenStore::revokeToken(const QByteArray &token)
{
    int session = 0;
    if (auto it = m_access.constFind(token); it != m_access.cend())
        session = it->session;
    for (auto &s : m_sessions) {
        if (s.refresh == token)
            session = s.id;
    }
    if (!session || !m_sessions.contains(session))
        return 0;
    // Either kind of token ends the whole session, including its other access tokens. The answer
    // is 1 even if the session was revoked before, whereas revokeUser() skips such sessions.
    m_sessions[session].revoked = true;
    return 1;
}

int TokenStore::revokeUser(const QString &username)
{
    int count = 0;
    for (auto &s : m_sessions) {
        if (s.username == username && !s.revoked) {
            s.revoked = true;
            ++count;
        }
    }
    return count;
}

void TokenStore::clear()
{
    m_sessions.clear();
    m_access.clear();
}

QJsonArray TokenStore::toJson() const
{
    QJsonArray list;
    // One clock reading serves the whole list, so the remaining times are comparable. An expired
    // token shows zero or a negative number.
    const qint64 t = now();
    for (const auto &s : m_sessions) {
        QJsonArray access;
        for (auto it = m_access.cbegin(); it != m_access.cend(); ++it) {
            if (it->session == s.id)
                access.append(
                    QJsonObject{{"token", QString::fromLatin1(it.key())}, {"expiresInMs", it->expiry - t}});
        }
        list.append(QJsonObject{{"session", s.id},
                                {"username", s.username},
                                {"refreshToken", QString::fromLatin1(s.refresh)},
                                {"refreshExpiresInMs", s.refreshExpiry - t},
                                {"revoked", s.revoked},
                                {"accessTokens", access}});
    }
    return list;
}

} // namespace standin
