// Contract of the playback requests and of the
// media the sources point at (generated HLS ladder and MP4, posters, relay).
#include "standinprocess.h"

#include <QImage>
#include <QtTest>

using namespace standintest;

class TestStandinPlayback : public QObject {
    Q_OBJECT
    Standin s;
    // Access token of the demo account, renewed by init(). A test that needs an anonymous request
    // passes an empty bearer instead.
    QByteArray token;
    // Scenario name to scenario object, fetched once in initTestCase() and only read afterwards.
    QJsonObject scenarios;

    // An unknown name gives an empty object and no error. The request built from it would then ask
    // for episode 0 of anime 0 with an empty translation, so a misspelt name shows up only as an
    // unexpected answer.
    QJsonObject scenario(const char *name) { return scenarios.value(QLatin1String(name)).toObject(); }

    // Makes a title fit for a query value: "A&B" becomes "A%26B", and letters outside ASCII become
    // the escaped bytes of their UTF-8 form. The result is pure ASCII, so fromLatin1() loses
    // nothing.
    QString encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

    // Asks for the uploads of the scenario's episode, as the logged-in user.
    Reply additional(const QJsonObject &sc)
    {
        // The encoded title is filled in last. It contains percent signs, which a later arg()
        // could take for place markers.
        return s.get(QStringLiteral("/site/kodik/additional/%1/%2?translation=%3")
                         .arg(sc.value("anime").toInt())
                         .arg(sc.value("episode").toInt())
                         .arg(encoded(sc.value("translation").toString())),
                     token);
    }

    // Asks one named source for the scenario's episode. The bearer is a parameter because the
    // answer depends on it: onlyAuthSources() asks with and without a login. The source goes into
    // the URL as it is, so it must not need escaping.
    Reply sources(const QJsonObject &sc, const QString &source, const QByteArray &bearer)
    {
        return s.get(QStringLiteral("/site/videos/sources/%1/%2?translation=%3&source=%4&ip=1.1.1.1&rnd=%5")
                         .arg(sc.value("anime").toInt())
                         .arg(sc.value("episode").toInt())
                         .arg(encoded(sc.value("translation").toString()), source)
                         .arg(QRandomGenerator::global()->bounded(1000)),
                     bearer);
    }

    // Reduces a list answer to its sorted qualities, so a comparison does not depend on the order
    // of the entries. Duplicates are kept and an entry without a quality counts as 0; either makes
    // the comparison with the expected list fail.
    static QList<int> qualities(const QJsonArray &list)
    {
        QList<int> out;
        for (const auto &v : list)
            out << v.toObject().value("quality").toInt();
        std::sort(out.begin(), out.end());
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(s.start(), qPrintable(s.output()));
        scenarios = s.control("GET", "scenarios").object();
        // Guards the other tests: if the list did not arrive, scenario() would hand out empty
        // objects without complaint.
        QVERIFY(scenarios.size() > 15);
    }
    void init()
    {
        s.reset();
        token = s.loginDemo().first;
    }

    void uploadsOfOneEpisode()
    {
        const Reply r = additional(scenario("uploads1080"));
        QCOMPARE(r.status, 200);
        const QJsonArray list = r.array();
        QCOMPARE(qualities(list), QList<int>{1080});
        const QJsonObject upload = list[0].toObject();
        // Only the presence of the fields is checked here. QVERIFY2 prints the name of the one
        // that is missing.
        for (const char *field : {"anime_id", "episode", "translation", "quality", "uploader", "src"})
            QVERIFY2(upload.contains(QLatin1String(field)), field);
        QCOMPARE(upload.value("translation").toString(),
                 scenario("uploads1080").value("translation").toString());
        QVERIFY(upload.value("src").toString().startsWith(s.base() + "/video/"));
        QCOMPARE(qualities(additional(scenario("uploadsAllQualities")).array()),
                 (QList<int>{576, 720, 1080, 1440, 2160}));
        QCOMPARE(qualities(additional(scenario("uploadsOnly2160Secondary")).array()), QList<int>{2160});
        QCOMPARE(qualities(additional(scenario("uploadsOnly576")).array()), QList<int>{576});
        // This scenario has no uploads, and the answer is an empty list.
        QVERIFY(additional(scenario("kodikOnly")).array().isEmpty());
    }

    void translationTitleWithAmpersandArrivesWhole()
    {
        // The title is looked up in the episode list instead of being written down here. If
        // several contain an ampersand the last one is used, and the check after the loop ensures
        // that there is one.
        const QJsonArray episodes = s.get("/api/episodes/anime/4000").array();
        QString title;
        for (const auto &t : episodes[0].toObject().value("translations").toArray()) {
            const QString candidate = t.toObject().value("translation").toObject().value("title").toString();
            if (candidate.contains('&'))
                title = candidate;
        }
        QVERIFY(!title.isEmpty());
        QCOMPARE(
            s.get(QStringLiteral("/site/kodik/additional/4000/1?translation=%1").arg(encoded(title))).status,
            200);
        const QJsonArray log = s.log("/site/kodik/additional/4000/1");
        // The log shows the query as the server parsed it. An unescaped ampersand would end the
        // value early: of "A&B" only "A" would arrive as the translation.
        QCOMPARE(log.last().toObject().value("query").toObject().value("translation").toString(), title);
    }

    void secondarySource()
    {
        const QJsonObject sc = scenario("uploadsOnly2160Secondary");
        // The secondary source is addressed by the translation title in lower case. The same
        // source name is then used with the other scenarios below.
        const QString source = sc.value("translation").toString().toLower();
        const Reply r = sources(sc, source, token);
        QCOMPARE(r.status, 200);
        QCOMPARE(qualities(r.array()), (QList<int>{360, 720}));
        for (const auto &v : r.array()) {
            const QJsonObject entry = v.toObject();
            // isDouble() demands a JSON number; a quality sent as text would fail here.
            QVERIFY(entry.value("quality").isDouble());
            QVERIFY(entry.value("src").toString().startsWith(s.base()));
            QVERIFY(!entry.value("srcName").toString().isEmpty());
        }
        // Other letter case in the translation title: still answered.
        const QJsonObject other = scenario("secondaryOtherCase");
        QCOMPARE(qualities(sources(other, source, token).array()), (QList<int>{360, 720}));
        // Failing secondary source.
        QCOMPARE(sources(scenario("secondaryFails"), source, token).status, 502);
        // A body that is not a list.
        const Reply notList = sources(scenario("allProvidersFail"), source, token);
        // The status is 200 although the body is an object and not a list, so a client has to
        // check the type of the body as well as the status.
        QCOMPARE(notList.status, 200);
        QVERIFY(notList.json().isObject());
    }

    void kodik()
    {
        const Reply r = sources(scenario("kodikOnly"), "kodik", token);
        QCOMPARE(r.status, 200);
        QCOMPARE(qualities(r.array()), (QList<int>{360, 480, 720}));
        // The flags collect over all entries: the answer must offer at least one MP4 and at least
        // one HLS address.
        bool mp4 = false, hls = false;
        for (const auto &v : r.array()) {
            mp4 |= v.toObject().value("src").toString().endsWith("mp4");
            hls |= v.toObject().value("src").toString().endsWith(".m3u8");
        }
        QVERIFY(mp4 && hls);
        QCOMPARE(sources(scenario("kodikFails"), "kodik", token).status, 500);
        // An unknown source name is the caller's error and gets 400, unlike the 500 of a known
        // source that fails.
        QCOMPARE(sources(scenario("kodikOnly"), "nonsense", token).status, 400);
    }

    void onlyAuthSources()
    {
        const QJsonObject sc = scenario("authOnly");
        // Without a login the address is replaced by the literal text "only_auth". The same
        // request with a token returns real addresses.
        for (const auto &v : sources(sc, "kodik", {}).array())
            QCOMPARE(v.toObject().value("src").toString(), QStringLiteral("only_auth"));
        for (const auto &v : sources(sc, "kodik", token).array())
            QVERIFY(v.toObject().value("src").toString().startsWith("http"));
        // In this scenario at least one entry stays "only_auth" even for a logged-in user, so
        // having a token does not guarantee a playable address.
        bool onlyAuth = false;
        for (const auto &v : sources(scenario("onlyAuth1080"), "kodik", token).array())
            onlyAuth |= v.toObject().value("src").toString() == "only_auth";
        QVERIFY(onlyAuth);
    }

    void uploadListAndSkips()
    {
        const Reply list = s.get("/api/kodik/vokarin/list/4000", token);
        QCOMPARE(list.status, 200);
        // 24 episodes with four uploads each make 96 entries, the least the list may hold. The set
        // below then checks that exactly 24 different episodes occur.
        QVERIFY(list.array().size() >= 24 * 4);
        QSet<int> episodes;
        for (const auto &v : list.array())
            episodes.insert(v.toObject().value("episode").toInt());
        QCOMPARE(episodes.size(), 24);
        QCOMPARE(s.get("/api/kodik/vokarin/list/1").status, 404);

        const Reply skips = s.get("/api/skips/find/4000/1", token);
        QCOMPARE(skips.status, 200);
        QSet<QString> translations;
        // Each skip sets one of the two flags, so both end up true only if the answer mixes
        // moderated and unmoderated entries.
        bool moderated = false, unmoderated = false;
        for (const auto &v : skips.array()) {
            const QJsonObject skip = v.toObject();
            QVERIFY(skip.value("id").isDouble());
            // A skip must have a positive length; equal ends are refused too.
            QVERIFY(skip.value("from").toDouble() < skip.value("to").toDouble());
            QVERIFY(skip.value("to").toDouble() <= 120); // inside the generated media
            QVERIFY(!skip.value("momentType").toString().isEmpty());
            translations.insert(skip.value("translation").toString());
            (skip.value("moderated").toBool() ? moderated : unmoderated) = true;
        }
        QVERIFY(translations.size() >= 2);
        QVERIFY(moderated && unmoderated);
        // The counterpart of the id check above: in this scenario at least one skip comes without
        // an id.
        bool missingId = false;
        for (const auto &v : s.get("/api/skips/find/" +
                                   QString::number(scenario("skipWithoutId").value("anime").toInt()) + "/1")
                                 .array())
            missingId |= !v.toObject().contains("id");
        QVERIFY(missingId);
    }

    void reportsAreKept()
    {
        const QJsonObject body{{"classification", "v3_get_sources;"}, {"error", "kodik; boom"}};
        // The integer division accepts any 2xx status: 200 and 201 both give 2.
        QVERIFY(s.postJson("/site/reports/catch/", body, token).status / 100 == 2);
        const QJsonArray reports = s.control("GET", "reports").array();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].toObject().value("body").toObject(), body);
        QCOMPARE(reports[0].toObject().value("username").toString(), QStringLiteral("demo"));
    }

    void picturesAndRelay()
    {
        const QJsonObject anime = s.get("/api/anime/ids?ids=4000").array()[0].toObject();
        const QString poster = anime.value("poster").toString();
        const Reply direct = s.get(poster);
        QCOMPARE(direct.status, 200);
        const QImage image = QImage::fromData(direct.body);
        // Checks the 3:4 shape without a division and its rounding: a 300 by 400 poster gives 1200
        // on both sides.
        QCOMPARE(image.width() * 4, image.height() * 3);
        // The relay: its URL followed by the poster's address without "https://" (here the
        // address is http, so it stays as it is), or without any scheme.
        const Reply relayed = s.get(s.base() + "/relay/" + poster);
        QCOMPARE(relayed.status, 200);
        QCOMPARE(relayed.body, direct.body);
        QCOMPARE(relayed.header("access-control-allow-origin"), QByteArray("*"));
        QCOMPARE(s.get(s.base() + "/relay/" + poster.mid(7)).body, direct.body);
        // The relay does not pass on just any address: this one names another port and an API path
        // and is refused with 403.
        QCOMPARE(s.get(s.base() + "/relay/127.0.0.1:1/api/users/me").status, 403);
        // Posters differ in colour from one anime to the next.
        const QImage other = QImage::fromData(s.get(s.base() + "/pictures/poster/4007.jpg").body);
        // The comparison reads one pixel near the top edge, so both posters must be more than 150
        // pixels wide.
        QVERIFY(image.pixelColor(150, 5) != other.pixelColor(150, 5));
        QCOMPARE(s.get(s.base() + "/pictures/poster/" +
                       QString::number(scenario("noPoster").value("anime").toInt()) + ".jpg")
                     .status,
                 404);
    }

    void generatedMedia()
    {
        // A stand-in of its own that generates short media into a fresh folder:
        // video requests made meanwhile wait for them.
        QTemporaryDir media;
        Standin m;
        QVERIFY2(m.start({"--media", media.path(), "--media-duration", "8"}), qPrintable(m.output()));
        const QString base = m.base() + "/video/4000/1/u104/";
        // This first video request is answered once the media are ready, which is why the file
        // check and the requests after it need no polling.
        const Reply master = m.request("GET", base + "master.m3u8", {}, {}, 120000);
        QCOMPARE(master.status, 200);
        QCOMPARE(master.header("content-type"), QByteArray("application/vnd.apple.mpegurl"));
        QVERIFY(master.body.contains("360/index.m3u8") && master.body.contains("720/index.m3u8") &&
                master.body.contains("1080/index.m3u8"));
        QVERIFY(QFile::exists(media.path() + "/complete"));

        const Reply playlist = m.get(base + "720/index.m3u8");
        QCOMPARE(playlist.status, 200);
        // The target duration limits the segment length in whole seconds, so the 8 seconds of
        // media are split into at least two segments.
        QVERIFY(playlist.body.contains("#EXT-X-TARGETDURATION:4"));
        QVERIFY(playlist.body.contains("seg_000.ts"));
        const Reply segment = m.get(base + "720/seg_000.ts");
        QCOMPARE(segment.status, 200);
        QCOMPARE(segment.header("content-type"), QByteArray("video/mp2t"));
        QCOMPARE(segment.body.at(0), '\x47'); // MPEG-TS sync byte

        // Both ends of a byte range are inclusive, so 0-99 asks for 100 bytes. 206 shows that the
        // range was honoured and not the whole file sent.
        const Reply mp4 =
            m.request("GET", m.base() + "/video/4000/1/k104/360/video.mp4", {}, {{"Range", "bytes=0-99"}});
        QCOMPARE(mp4.status, 206);
        QCOMPARE(mp4.body.size(), 100);
        // An MP4 file begins with a four-byte box size, followed by the box type; the first type
        // is "ftyp".
        QVERIFY(mp4.body.mid(4, 4) == "ftyp");
        // The total size follows the slash. It depends on the generated file and is not compared.
        QVERIFY(mp4.header("content-range").startsWith("bytes 0-99/"));

        // The names beginning with "x" choose a failure. "x404" has no playlist, "xsegments"
        // serves its playlist but no segments, and "xgarbage" answers with something that lacks
        // the #EXTM3U line every HLS playlist must start with.
        QCOMPARE(m.get(m.base() + "/video/4000/1/x404/720/index.m3u8").status, 404);
        QCOMPARE(m.get(m.base() + "/video/4000/1/xsegments/720/index.m3u8").status, 200);
        QCOMPARE(m.get(m.base() + "/video/4000/1/xsegments/720/seg_000.ts").status, 404);
        QVERIFY(!m.get(m.base() + "/video/4000/1/xgarbage/720/index.m3u8").body.startsWith("#EXTM3U"));
    }

    void withoutMediaVideoAnswers503()
    {
        QCOMPARE(s.get(s.base() + "/video/4000/1/u104/720/index.m3u8").status, 503);
    }
};

// A QCoreApplication is enough although pictures are decoded here: QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(TestStandinPlayback)
#include "tst_standin_playback.moc"
