// Contract of friends, profiles, presence and picture uploads.
#include "standinprocess.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QImage>
#include <QtTest>

using namespace standintest;

class TestStandinSocial : public QObject {
    Q_OBJECT
    Standin s;
    // Access token of the demo account, renewed before each test. upload() reads it too, so it
    // cannot be called before init() has run.
    QByteArray token;

    // Sends a picture as a multipart form to the upload address of the given kind, waits for the
    // end of the request and returns the body. The HTTP status goes to *status, which must not be
    // null; it is 0 when no HTTP answer came.
    QByteArray upload(const QString &kind, const QByteArray &data, const QByteArray &type, int *status)
    {
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        // The form field is named "upload". The file name has no extension, so the type is stated
        // only by the part's content type header.
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QVariant("form-data; name=\"upload\"; filename=\"pic\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QVariant(QString::fromLatin1(type)));
        part.setBody(data);
        multipart->append(part);
        QNetworkRequest request(QUrl(s.base() + "/api/media/a/upload/" + kind));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = s.network().post(request, multipart);
        // The form must live as long as the request reads from it. As a child of the reply it is
        // deleted together with it.
        multipart->setParent(reply);
        // Connecting the spy after post() is early enough: the reply finishes through the event
        // loop, which runs again only in wait().
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // The deletion happens when control returns to the event loop; status and body have been
        // copied out by then.
        reply->deleteLater();
        return body;
    }

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    void init()
    {
        s.reset();
        token = s.loginDemo().first;
    }

    void friendsComeInPagesOfFive()
    {
        QCOMPARE(s.get("/api/users/friends/my?size=5&page=0").status, 401);
        const QJsonObject first = s.get("/api/users/friends/my?size=5&page=0", token).object();
        const int count = first.value("count").toInt();
        // More than 12 friends make at least three pages, so the loop below covers a first, a
        // middle and a last page.
        QVERIFY(count > 12);
        QCOMPARE(first.value("content").toArray().size(), 5);
        // Rounds up: 13 friends give (13 + 4) / 5 = 3 pages, and 15 give 3 as well.
        const int pages = (count + 4) / 5;
        QSet<QString> names;
        for (int page = 0; page < pages; ++page) {
            const QJsonArray content =
                s.get(QStringLiteral("/api/users/friends/my?size=5&page=%1").arg(page), token)
                    .object()
                    .value("content")
                    .toArray();
            // Every page but the last is full. With 13 friends the last one holds 13 - 5 * 2 = 3;
            // with 15 it holds 5, never 0.
            QCOMPARE(content.size(), page + 1 < pages ? 5 : count - 5 * (pages - 1));
            for (const auto &entry : content) {
                const QJsonObject target = entry.toObject().value("target").toObject();
                QVERIFY(target.value("id").toString().contains('-'));
                QVERIFY(target.value("level").isDouble());
                names.insert(target.value("username").toString());
            }
        }
        // The names are collected in a set, so this fails if a friend appears on two pages or is
        // left out.
        QCOMPARE(names.size(), count);
        QVERIFY(names.contains("neko-chan")); // a name with a hyphen
        // Pages count from 0, so this asks for the first page past the end and must get an empty
        // list, not an error object.
        QVERIFY(s.get(QStringLiteral("/api/users/friends/my?size=5&page=%1").arg(pages), token)
                    .object()
                    .value("content")
                    .toArray()
                    .isEmpty());
    }

    void receivedRequestsAndAccepting()
    {
        const QJsonArray requests =
            s.get("/api/users/friends/requests/received?size=5&page=0", token).array();
        // This answer is a bare array, while the friends list is an object with "count" and
        // "content".
        QCOMPARE(requests.size(), 5); // more exist than one page shows
        const QJsonObject first = requests[0].toObject();
        QVERIFY(first.contains("id"));
        const QString sender = first.value("sender").toObject().value("username").toString();
        QVERIFY(!sender.isEmpty());
        QCOMPARE(s.get("/api/users/friends/status/" + sender, token).body, QByteArray("received"));

        // Accepting uses the same PUT that statusesAndSendingARequest() uses to ask a stranger. It
        // accepts if the other user has already asked, and sends a request otherwise.
        QVERIFY(s.put("/api/users/friends/requests/" + sender, token).status / 100 == 2);
        QCOMPARE(s.get("/api/users/friends/status/" + sender, token).body, QByteArray("friend"));
        // Read after accepting, so the count includes the new friend and must drop by one when the
        // friendship ends.
        const int count = s.get("/api/users/friends/my?size=5&page=0", token).object().value("count").toInt();
        QVERIFY(s.del("/api/users/friends/" + sender, token).status / 100 == 2);
        QCOMPARE(s.get("/api/users/friends/my?size=5&page=0", token).object().value("count").toInt(),
                 count - 1);
        QCOMPARE(s.get("/api/users/friends/status/" + sender, token).body, QByteArray("none"));
        // The friendship is already gone, so a second removal finds nothing and gets 404.
        QCOMPARE(s.del("/api/users/friends/" + sender, token).status, 404);
    }

    void statusesAndSendingARequest()
    {
        const QJsonObject people = s.control("GET", "people").object();
        const QString stranger = people.value("notFriendUser").toString();
        const QString sentTo = people.value("requestSentTo").toString();
        const Reply status = s.get("/api/users/friends/status/" + stranger, token);
        QCOMPARE(status.body, QByteArray("none"));
        QVERIFY(!status.isJson()); // the body is the bare text
        // The direction of an open request shows in the text: "sended" for one made by demo,
        // "received" for one made to demo.
        QCOMPARE(s.get("/api/users/friends/status/" + sentTo, token).body, QByteArray("sended"));
        QCOMPARE(s.get("/api/users/friends/status/neko-chan", token).body, QByteArray("friend"));
        QVERIFY(s.put("/api/users/friends/requests/" + stranger, token).status / 100 == 2);
        QCOMPARE(s.get("/api/users/friends/status/" + stranger, token).body, QByteArray("sended"));
        QCOMPARE(s.put("/api/users/friends/requests/nobody-here", token).status, 404);
    }

    void profilesAndPercentEncodedNames()
    {
        const Reply info = s.get("/api/users/info/neko-chan");
        QCOMPARE(info.status, 200);
        QCOMPARE(info.object().value("username").toString(), QStringLiteral("neko-chan"));
        QVERIFY(info.object().value("id").toString().contains('-'));
        // Profiles are readable without a login, so the address must not be in them.
        QVERIFY(!info.object().contains("email"));
        // A bare question mark would start the query and a bare slash would begin a new path
        // segment. The server must split the path first and decode the names afterwards.
        QCOMPARE(s.get("/api/users/info/what%3Fuser").object().value("username").toString(),
                 QStringLiteral("what?user"));
        QCOMPARE(s.get("/api/users/info/slash%2Fuser").object().value("username").toString(),
                 QStringLiteral("slash/user"));
        QCOMPARE(s.get("/api/users/info/nobody-here").status, 404);
        QCOMPARE(s.get("/api/users/friends/status/slash%2Fuser", token).body, QByteArray("none"));
    }

    void userSearch()
    {
        // The search term is in capitals and the name is not: the search ignores letter case.
        const QJsonArray found = s.get("/api/app2/users/search/NEKO").object().value("content").toArray();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].toObject().value("username").toString(), QStringLiteral("neko-chan"));
        // An empty search term lists people instead of failing or finding nobody.
        QVERIFY(!s.get("/api/app2/users/search/").object().value("content").toArray().isEmpty());
        QVERIFY(s.get("/api/app2/users/search/zzzz").object().value("content").toArray().isEmpty());
        // "auth" is also a path segment of the login requests; here it must be treated as an
        // ordinary search term.
        QCOMPARE(s.get("/api/app2/users/search/auth").object().value("content").toArray().size(), 1);
    }

    void presenceRecords()
    {
        QCOMPARE(s.get("/api/events/presense?users=kaito").status, 401);
        // Simulated watchers: a record a few seconds old; kaito also has an older one.
        const QJsonArray list = s.get("/api/events/presense?users=sakura_hana,kaito,hinata", token).array();
        QSet<QString> users;
        qint64 newestKaito = 0;
        for (const auto &v : list) {
            const QJsonObject p = v.toObject();
            users.insert(p.value("username").toString());
            for (const char *field : {"updated_at", "anime_title", "episode", "translation", "time"})
                QVERIFY2(p.contains(QLatin1String(field)), field);
            // kaito has more than one record and their order is not assumed, so the newest time is
            // picked out.
            if (p.value("username").toString() == "kaito")
                newestKaito = qMax(newestKaito, qint64(p.value("updated_at").toDouble()));
        }
        QVERIFY(users.contains("sakura_hana") && users.contains("kaito"));
        // A user without any record is simply absent from the answer; there is no empty entry for
        // them.
        QVERIFY(!users.contains("hinata"));
        QVERIFY(QDateTime::currentSecsSinceEpoch() - newestKaito <= 30);

        // Switched off before the next record is made, so that only the test's own record remains.
        // The last check of this test confirms that the simulated ones are gone.
        s.control("POST", "presence", {{"simulate", false}});
        // "ageSeconds" dates the record back: 31 puts it one second beyond the 30 within which the
        // simulated record had to lie above.
        s.control("POST", "presence",
                  {{"username", "hinata"},
                   {"anime_id", 4000},
                   {"anime_title", "X"},
                   {"episode", 3},
                   {"translation", "AniDUB"},
                   {"time", 65},
                   {"ageSeconds", 31}});
        const QJsonArray hinata = s.get("/api/events/presense?users=hinata", token).array();
        QCOMPARE(hinata.size(), 1);
        // The age only grows while the test runs, so a lower bound holds on a slow machine too,
        // where an exact comparison would fail.
        QVERIFY(QDateTime::currentSecsSinceEpoch() -
                    qint64(hinata[0].toObject().value("updated_at").toDouble()) >=
                31);
        QCOMPARE(s.get("/api/events/presense?users=sakura_hana", token).array().size(), 0);
    }

    void avatarsAndBanners()
    {
        const Reply avatar = s.get("/media/user/neko-chan/60");
        QCOMPARE(avatar.status, 200);
        QCOMPARE(avatar.header("content-type"), QByteArray("image/png"));
        QVERIFY(!QImage::fromData(avatar.body).isNull());
        const Reply banner = s.get("/media/userbanner/neko-chan");
        QCOMPARE(banner.status, 200);
        const QImage picture = QImage::fromData(banner.body);
        // Banners are four times as wide as they are high.
        QCOMPARE(picture.width(), 4 * picture.height());
        QCOMPARE(s.get("/media/user/slash%2Fuser/60").status, 200);
        QCOMPARE(s.get("/media/user/nobody-here/60").status, 404);
        // Different users get different pictures.
        QVERIFY(s.get("/media/user/kaito/60").body != avatar.body);
    }

    // The address stays while the picture behind it changes: each answer
    // names the picture's version and has it checked before every use; the
    // version a cache holds gets 304 without a body, until an upload
    // replaces the picture.
    void userPicturesAreRevalidated_data()
    {
        // Both paths belong to demo because upload() sends demo's token and so replaces demo's
        // pictures.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("avatar") << "avatar"
                                << "/media/user/demo/60";
        QTest::newRow("banner") << "banner"
                                << "/media/userbanner/demo";
    }
    void userPicturesAreRevalidated()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        const Reply first = s.get(path);
        QCOMPARE(first.status, 200);
        const QByteArray tag = first.header("etag");
        // An entity tag includes its quotes. A length above 2 means that there is something
        // between them.
        QVERIFY(tag.startsWith('"') && tag.endsWith('"') && tag.size() > 2);
        QCOMPARE(first.header("cache-control"), QByteArray("max-age=0, must-revalidate"));
        const Reply held = s.request("GET", path, {}, {{"If-None-Match", tag}});
        QCOMPARE(held.status, 304);
        QVERIFY(held.body.isEmpty());
        // The 304 repeats the tag, so a cache can tell which of its versions is still current.
        QCOMPARE(held.header("etag"), tag);
        // The header may list several tags, and W/ marks a weak one. If-None-Match compares
        // weakly, so the mark does not prevent a match with the tag from the first answer.
        QCOMPARE(s.request("GET", path, {}, {{"If-None-Match", "\"another\", W/" + tag}}).status, 304);
        QCOMPARE(s.request("GET", path, {}, {{"If-None-Match", "\"another\""}}).status, 200);

        // The sizes follow the shapes the two kinds have: a square for the avatar and 4:1 for the
        // banner.
        QImage image(kind == QLatin1String("avatar") ? QSize(250, 250) : QSize(400, 100),
                     QImage::Format_RGB32);
        image.fill(QColor(200, 20, 120));
        QByteArray png;
        // The buffer writes into png, which holds the encoded file after save() and is later
        // compared byte for byte.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        int status = 0;
        upload(kind, png, "image/png", &status);
        QVERIFY(status / 100 == 2);
        // The tag of the old picture no longer matches, so the full new picture is sent instead of
        // a 304.
        const Reply replaced = s.request("GET", path, {}, {{"If-None-Match", tag}});
        QCOMPARE(replaced.status, 200);
        QCOMPARE(replaced.body, png);
        // The new picture must have a tag of its own, or a cache would go on showing the old one.
        QVERIFY(!replaced.header("etag").isEmpty() && replaced.header("etag") != tag);
    }

    void uploadsAreKeptAndServed()
    {
        QImage image(250, 250, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        int status = 0;
        upload("avatar", png, "image/png", &status);
        QVERIFY(status / 100 == 2);
        const QJsonArray uploads = s.control("GET", "uploads").array();
        // The reset before the test cleared earlier uploads, so only this one is listed.
        QCOMPARE(uploads.size(), 1);
        const QJsonObject received = uploads[0].toObject();
        QCOMPARE(received.value("kind").toString(), QStringLiteral("avatar"));
        QCOMPARE(received.value("username").toString(), QStringLiteral("demo"));
        // The request does not state the size, so width and height must have been read from the
        // picture itself.
        QCOMPARE(received.value("width").toInt(), 250);
        QCOMPARE(received.value("height").toInt(), 250);
        QCOMPARE(received.value("format").toString(), QStringLiteral("png"));
        // Stored uploads are numbered from 1, while the list above is indexed from 0. The bytes
        // must come back without being encoded again.
        QCOMPARE(s.get("/__control/uploads/1").body, png);
        QCOMPARE(s.get("/media/user/demo/60").body, png); // served in place of the generated one

        // The picture is valid, so the refusal is due to the unknown kind alone.
        upload("poster", png, "image/png", &status);
        QCOMPARE(status, 400);
        // The declared type says PNG but the content does not decode: the content has to be
        // checked, not just the header. Any 4xx status is accepted.
        upload("banner", "not a picture", "image/png", &status);
        QVERIFY(status / 100 == 4);
        // Same picture, token and address as the successful upload, but sent as the plain body.
        // Only the missing multipart form can be the cause of the 400.
        QCOMPARE(s.request("POST", "/api/media/a/upload/avatar", png,
                           {{"Content-Type", "image/png"}, {"Authorization", "Bearer " + token}})
                     .status,
                 400);
    }
};

// No display is needed: the pictures are made and decoded with QImage, which does not require a
// GUI application.
QTEST_GUILESS_MAIN(TestStandinSocial)
#include "tst_standin_social.moc"
