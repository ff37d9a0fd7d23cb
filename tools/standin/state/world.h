#pragma once

#include "auth.h"
#include "data/catalogue.h"
#include "data/people.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace standin {

struct Request;

struct SaveRecord {
    int id = 0;
    QString username;
    int animeId = 0;
    int number = 0;
    std::optional<QString> translation;
    int time = 0;
    int duration = 0;
    qint64 updatedAtMs = 0;
};

struct PresenceRecord {
    QString username;
    QString agent;
    int animeId = 0;
    QString animeTitle;
    int episode = 0;
    std::optional<QString> translation;
    int time = 0;
    qint64 updatedAt = 0; // seconds since 1970
};

struct ReceivedUpload {
    int seq = 0;
    QString username;
    QString kind;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
    qint64 time = 0;
    int width = 0; // 0 when the bytes are not a picture Qt can read
    int height = 0;
    QByteArray format;
};

struct UploadedPicture {
    QByteArray data;
    QByteArray contentType;
};

struct MailRecord {
    QString email;
    QString username;
    QString redirect;
    QString code; // as mailed, e.g. "L482913R"
    qint64 time = 0;
};

struct UpdateOffer {
    QString version;
    QString notes;
    QString pubDate;
    bool badSignature = false;
    bool omitPlatform = false; // leave out the running platform's entry
};

// Everything the stand-in knows and every change the client made to it. One
// instance lives for the whole run; reset() puts it back as it was at start.
class World {
public:
    World(const QString &secondarySourceName, const QString &baseUrl, const QString &tlsBaseUrl);

    void reset();

    const Catalogue catalogue;
    const Urls urls;
    const QString tlsBase;
    People people;
    TokenStore tokens;
    QList<SaveRecord> saves;
    QList<PresenceRecord> presence;
    bool simulatePresence = true;
    QList<ReceivedUpload> uploads;
    QHash<QString, UploadedPicture> avatars;
    QHash<QString, UploadedPicture> banners;
    QJsonArray reports;
    QList<MailRecord> mail;
    QHash<QString, QString> pendingCodes; // code the client sends -> username
    QString country;
    QString city;
    std::optional<QString> ipOverride;
    UpdateOffer update;
    qint64 startedAtMs = 0;
    // What reset() puts back (the command line may change them).
    QString defaultCountry = QStringLiteral("FI");
    QString defaultUpdateVersion;

    // The bearer token of the request checked against the token store.
    [[nodiscard]] TokenStore::Check auth(const Request &request) const;

    // The code mailed to a user, "L" + six digits + "R"; the client strips
    // the letters and sends the digits.
    [[nodiscard]] static QString mailCode(const QString &username);
    [[nodiscard]] static QString strippedCode(const QString &mailed);

    [[nodiscard]] QJsonObject saveJson(const SaveRecord &save) const;
    [[nodiscard]] QList<const SaveRecord *> savesOf(const QString &username, int animeId = 0) const;
    [[nodiscard]] QJsonArray presenceOf(const QStringList &usernames) const;
    [[nodiscard]] static QJsonObject presenceJson(const PresenceRecord &record);

private:
    void seed();
    int m_nextSaveId = 1;

public:
    int nextSaveId() { return m_nextSaveId++; }
};

} // namespace standin
