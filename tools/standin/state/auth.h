#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QString>

#include <optional>

namespace standin {

// Opaque random tokens with real lifetimes. A login opens a session with one
// refresh token; "users/auth/refresh" rotates it (the old one stops working)
// and "users/auth/access" issues another access token. Access tokens live
// 12 hours, refresh tokens 7 days. The control API can expire a token now or
// revoke a whole session.
class TokenStore {
public:
    static constexpr qint64 accessLifetimeMs = 12LL * 3600 * 1000;
    static constexpr qint64 refreshLifetimeMs = 7LL * 24 * 3600 * 1000;

    struct Pair {
        QByteArray access;
        QByteArray refresh;
    };
    enum class State { Valid, Missing, Unknown, Expired, Revoked };
    struct Check {
        State state = State::Missing;
        QString username;
        [[nodiscard]] bool ok() const { return state == State::Valid; }
    };

    Pair login(const QString &username);
    // Rotation: nullopt when the refresh token is unknown, used, expired or revoked.
    std::optional<Pair> refresh(const QByteArray &refreshToken);
    std::optional<QByteArray> access(const QByteArray &refreshToken);
    [[nodiscard]] Check checkAccess(const QByteArray &accessToken) const;

    // Control API. Each answers how many tokens or sessions it touched.
    int expireToken(const QByteArray &token);
    int expireUser(const QString &username, bool access, bool refresh);
    int revokeToken(const QByteArray &token);
    int revokeUser(const QString &username);
    void clear();
    [[nodiscard]] QJsonArray toJson() const;

private:
    struct Session {
        int id = 0;
        QString username;
        QByteArray refresh;
        qint64 refreshExpiry = 0;
        bool revoked = false;
    };
    struct Access {
        int session = 0;
        qint64 expiry = 0;
    };
    static QByteArray newToken(const char *prefix);
    Session *sessionOfRefresh(const QByteArray &token);
    QByteArray issueAccess(int session);

    QHash<int, Session> m_sessions;
    QHash<QByteArray, Access> m_access;
    int m_nextSession = 1;
};

} // namespace standin
