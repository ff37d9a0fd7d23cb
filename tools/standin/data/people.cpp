/*
 * Builds a fixed set of accounts, friendships and friend requests in memory, then answers lookups
 * and changes on them. The constructor creates the users first, with the demo account at the
 * front, then the records that link them, which name users by username. Friendships and requests
 * draw their ids from one counter, m_nextId, so an id is not repeated across the two lists.
 * status() works out how two users stand to each other, and sendOrAccept() acts on its answer.
 * Lookups return pointers into the lists, which hold only until that list is changed.
 */
#include "people.h"

#include "rng.h"

#include <QJsonArray>

namespace standin {

namespace {

QString uuid(Rng &rng)
{
    const quint64 a = rng.next();
    const quint64 b = rng.next();
    // number() drops leading zeros, so each half is padded to 16 digits; the offsets below count
    // on all 32 being there.
    const QString hex = QString::number(a, 16).rightJustified(16, QLatin1Char('0')) +
                        QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
    // Hex digits 12 and 16 are skipped in favour of a fixed "4" and "a", the version and variant
    // marks of a random UUID.
    return hex.mid(0, 8) + '-' + hex.mid(8, 4) + "-4" + hex.mid(13, 3) + '-' + "a" + hex.mid(17, 3) + '-' +
           hex.mid(20, 12);
}

QString date(Rng &rng)
{
    // The day stops at 28 so that it exists in every month. Draws of 23, 4, 7, 9 and 5 give
    // 2023-04-07T09:05:00.000Z.
    return QStringLiteral("20%1-%2-%3T%4:%5:00.000Z")
        .arg(rng.range(21, 25))
        .arg(rng.range(1, 12), 2, 10, QLatin1Char('0'))
        .arg(rng.range(1, 28), 2, 10, QLatin1Char('0'))
        .arg(rng.range(0, 23), 2, 10, QLatin1Char('0'))
        .arg(rng.range(0, 59), 2, 10, QLatin1Char('0'));
}

// The demo account's friends (13: three pages of five), the users whose
// requests it has received (7: more than the five shown), and others; one
// name with a hyphen, one containing "auth", two with characters that must be
// percent-encoded in a path.
const QStringList friendNames{"sakura_hana", "neko-chan", "kaito", "mizuki", "ren_tanaka",
                              "yuki_onna",   "haruto",    "akari", "sora",   "tsubasa",
                              "hinata",      "kenji",     "midori"};
const QStringList requesterNames{"kira-sensei", "ayane", "daichi", "emiko", "fumio", "goro", "hotaru"};
const QStringList otherNames{"author_kun", "shiro",  "kuro",    "aoi",       "momiji",
                             "raiden",     "takumi", "yuna",    "nagisa",    "kaede",
                             "ichigo",     "ryuu",   "satsuki", "what?user", "slash/user"};

} // namespace

People::People()
{
    auto add = [this](const QString &name, int index) {
        // The seed is the user's position, so a name inserted in the middle changes the id, level,
        // date and hue of everyone after it. Names added at the end of otherNames leave the rest
        // as they were.
        Rng rng = Rng::of({10, quint64(index)});
        User u;
        u.id = uuid(rng);
        u.username = name;
        QString local = name;
        // Only the email and password use the cleaned name: "what?user" becomes "what_user" there,
        // while the username keeps its "?".
        local.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
        u.email = local + QStringLiteral("@vokarin.test");
        u.password = QStringLiteral("vokarin-") + local;
        u.level = rng.range(1, 120);
        u.createdAt = date(rng);
        u.hue = rng.range(0, 359);
        m_users.append(u);
    };
    int index = 0;
    add(demoUsername, index++);
    m_users.first().password = demoPassword;
    m_users.first().email = demoEmail;
    // add() has already drawn a level, so replacing it here does not disturb the date and hue
    // drawn after it.
    m_users.first().level = 27;
    // The index runs on through the lists: friends get 1 to 13, requesters 14 to 20 and the others
    // 21 to 35.
    for (const auto &list : {friendNames, requesterNames, otherNames}) {
        for (const auto &name : list)
            add(name, index++);
    }

    for (const auto &name : friendNames)
        addFriends(demoUsername, name);
    // One generator dates all the requests made here, in order, so a new requester shifts the
    // dates of the requests after it.
    Rng rng = Rng::of({11});
    for (const auto &name : requesterNames)
        m_requests.append({m_nextId++, name, demoUsername, date(rng)});
    // The demo account has sent one request itself.
    m_requests.append({m_nextId++, demoUsername, QStringLiteral("shiro"), date(rng)});
    // Some friendships among the others, so that another account has friends too.
    addFriends(QStringLiteral("sakura_hana"), QStringLiteral("kaito"));
    addFriends(QStringLiteral("sakura_hana"), QStringLiteral("neko-chan"));
    addFriends(QStringLiteral("author_kun"), QStringLiteral("kaito"));
    m_requests.append({m_nextId++, QStringLiteral("kuro"), QStringLiteral("sakura_hana"), date(rng)});
}

void People::addFriends(const QString &a, const QString &b)
{
    // Seeded with the id the record is about to take, so this must come before m_nextId is
    // incremented. Nothing here looks for an existing friendship between the two.
    Rng rng = Rng::of({12, quint64(m_nextId)});
    m_friendships.append({m_nextId++, a, b, date(rng)});
}

User *People::find(const QString &username)
{
    // The match is exact, unlike findLogin(), which finds "kaito" for " Kaito ". The caller may
    // edit the user, but friendships and requests keep the username they were made with.
    for (auto &u : m_users) {
        if (u.username == username)
            return &u;
    }
    return nullptr;
}

const User *People::find(const QString &username) const
{
    return const_cast<People *>(this)->find(username);
}

const User *People::findByEmail(const QString &email) const
{
    for (const auto &u : m_users) {
        if (u.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &u;
    }
    return nullptr;
}

const User *People::findLogin(const QString &username) const
{
    for (const auto &u : m_users) {
        if (u.username.compare(username.trimmed(), Qt::CaseInsensitive) == 0)
            return &u;
    }
    return nullptr;
}

QString People::status(const QString &me, const QString &other) const
{
    // A friendship has no direction, so both orders are tried, and it wins over any pending
    // request.
    for (const auto &f : m_friendships) {
        if ((f.a == me && f.b == other) || (f.a == other && f.b == me))
            return QStringLiteral("friend");
    }
    for (const auto &r : m_requests) {
        if (r.from == me && r.to == other)
            return QStringLiteral("sended");
        if (r.from == other && r.to == me)
            return QStringLiteral("received");
    }
    return QStringLiteral("none");
}

QList<const Friendship *> People::friendshipsOf(const QString &username) const
{
    QList<const Friendship *> list;
    for (const auto &f : m_friendships) {
        if (f.a == username || f.b == username)
            list << &f;
    }
    return list;
}

QList<const FriendRequestRecord *> People::requestsTo(const QString &username) const
{
    QList<const FriendRequestRecord *> list;
    for (const auto &r : m_requests) {
        if (r.to == username)
            list << &r;
    }
    return list;
}

QString People::sendOrAccept(const QString &me, const QString &other)
{
    const QString current = status(me, other);
    if (current == QLatin1String("received")) {
        // Without this the accepted request would still be listed by requestsTo().
        m_requests.removeIf([&](const FriendRequestRecord &r) { return r.from == other && r.to == me; });
        addFriends(me, other);
        return QStringLiteral("friend");
    }
    if (current == QLatin1String("none")) {
        Rng rng = Rng::of({13, quint64(m_nextId)});
        m_requests.append({m_nextId++, me, other, date(rng)});
        return QStringLiteral("sended");
    }
    // Already friends, or already asked: nothing changes and the string is empty.
    return {};
}

bool People::removeFriend(const QString &me, const QString &other)
{
    // removeIf() returns how many it removed, so the result is false when the two were not
    // friends.
    return m_friendships.removeIf([&](const Friendship &f) {
        return (f.a == me && f.b == other) || (f.a == other && f.b == me);
    }) > 0;
}

QJsonObject People::userJson(const User &u, bool self) const
{
    QJsonObject json{{"id", u.id}, {"username", u.username}, {"level", u.level}, {"created_at", u.createdAt}};
    // The email goes only to the account's owner; the password is left out in both cases.
    if (self)
        json["email"] = u.email;
    return json;
}

QJsonObject People::summary() const
{
    QJsonArray friends;
    // The demo account can be on either side of a friendship, so the other side is picked. These
    // lists follow later changes, while names such as "kuro" below are fixed.
    for (const auto *f : friendshipsOf(demoUsername))
        friends.append(f->a == demoUsername ? f->b : f->a);
    QJsonArray requests;
    for (const auto *r : requestsTo(demoUsername))
        requests.append(r->from);
    QJsonArray all;
    for (const auto &u : m_users)
        all.append(u.username);
    return QJsonObject{
        {"demo", QJsonObject{{"username", demoUsername}, {"password", demoPassword}, {"email", demoEmail}}},
        {"demoFriends", friends},
        {"demoRequestsReceived", requests},
        {"hyphenUser", "neko-chan"},
        {"nameContainingAuth", "author_kun"},
        {"notFriendUser", "kuro"},
        {"requestSentTo", "shiro"},
        {"users", all}};
}

} // namespace standin
