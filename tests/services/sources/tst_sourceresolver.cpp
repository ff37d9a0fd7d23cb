// Source resolution against the real stand-in service: the sources that come
// back, the provider requests it logged (order, query values) and the failure
// reports it was sent.

#include "services/api/apiclient.h"
#include "services/api/cookiestore.h"
#include "services/sources/sourceresolver.h"
#include "standinprocess.h"
#include "vokarin/config.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vokarin;
using standintest::Standin;

namespace {

// Runs the event loop until the task has finished, so that test slots can stay ordinary functions.
// The task is moved because it cannot be copied.
template<typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// No session: the providers answer as to a signed-out user.
class NoSecrets final : public SecretStore {
public:
    // The answer is NotFound with an empty value, the case of a store that works but holds
    // nothing. Writing and removing report success and keep nothing.
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{Status::NotFound, {}}; }
    QCoro::Task<bool> write(QString, QString) override { co_return true; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

// Used in two roles: as the secondary source name in the resolver's settings, and as the
// translation of an upload in one row of resolves_data().
const QString kSecondary = QString::fromUtf8(config::secondarySourceName);
// Not the source's name, so that the reports show which of the two they carry.
const QString kLabel = QStringLiteral("Лейбл источника");
// Expected both for valid JSON of another type and for JSON that does not parse. Rows write it as
// {notList}.
const QString kNotAList = QStringLiteral("Response is not a list");
// Classification of the report that reportsSoFar() sends itself, by which it is recognised and
// left out again.
const QString kMarker = QStringLiteral("test-marker");

// One resolution as the table gives it.
struct Case {
    // Zero doubles as "no such scenario": scenario() gives it for an unknown name, and resolves()
    // checks for it before asking anything.
    qint64 anime = 0;
    qint64 episode = 0;
    QString translation;
};

QString k(int quality, const char *name)
{
    return QStringLiteral("%1 Kodik stand-in: %2, Источник: Kodik").arg(quality).arg(QString::fromUtf8(name));
}

QString secondary(int quality, const char *name)
{
    return QStringLiteral("%1 Kodama stand-in: %2, Источник: Kodama")
        .arg(quality)
        .arg(QString::fromUtf8(name));
}

// The uploader stays a literal placeholder, since describe() replaces the record's own uploader
// with it. The tags argument holds the quality name and whatever follows it, such as
// {translation}.
QString upload(int quality, const char *tags)
{
    return QStringLiteral("%1 vokarin stand-in: Загрузил: {uploader}, %2")
        .arg(quality)
        .arg(QString::fromUtf8(tags));
}

} // namespace

class TestSourceResolver : public QObject {
    Q_OBJECT

    Standin m_standin;
    // Read once in initTestCase() and kept for the whole run; the reset before each test does not
    // load it again.
    QJsonObject m_scenarios;
    QTemporaryDir m_dir;
    // Members are destroyed from the last one up, so the resolver goes before the client it was
    // built on, and the client before the cookie store and the network manager. Keep this order
    // when adding members.
    QNetworkAccessManager m_network;
    NoSecrets m_secrets;
    std::unique_ptr<CookieStore> m_cookies;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SourceResolver> m_resolver;

    Case scenario(const QString &name) const
    {
        // An unknown name gives an empty object, and with it zeros and an empty translation
        // instead of an error. Ids are read as 64-bit integers.
        const QJsonObject sc = m_scenarios.value(name).toObject();
        return {sc.value(QLatin1String("anime")).toInteger(), sc.value(QLatin1String("episode")).toInteger(),
                sc.value(QLatin1String("translation")).toString()};
    }

    QJsonArray resolve(const Case &c, const QString &address)
    {
        return await(m_resolver->resolveSources(c.anime, c.episode, c.translation, address));
    }

    // The provider requests, in the order they arrived.
    QJsonArray providerRequests()
    {
        // The log is narrowed to the two routes that count as providers, uploads and sources. Any
        // other request under /site/ is dropped, so it cannot upset the expected order.
        QJsonArray requests;
        for (const QJsonValue &e : m_standin.log(QStringLiteral("/site/"))) {
            const QString path = e[QLatin1String("path")].toString();
            if (path.contains(QLatin1String("kodik/additional/")) ||
                path.contains(QLatin1String("videos/sources/")))
                requests.append(e);
        }
        return requests;
    }

    // "uploads", or the source= value of a provider request.
    static QString providerOf(const QJsonValue &request)
    {
        // Uploads are told by their path, because that request carries only a translation. The
        // others share one path and differ in source=, for example "kodama" or "kodik".
        if (request[QLatin1String("path")].toString().contains(QLatin1String("kodik/additional/")))
            return QStringLiteral("uploads");
        return request[QLatin1String("query")][QLatin1String("source")].toString();
    }

    // A source in one line: quality, srcName, where src leads, tags. A src on
    // the stand-in's video route shows as "stand-in", the stand-in's address
    // elsewhere as "{host}"; the tag that names the record's own uploader as
    // "{uploader}" and one holding the asked translation as "{translation}".
    QString describe(const QJsonObject &source, const QString &translation) const
    {
        QString src = source.value(QLatin1String("src")).toString();
        if (src.startsWith(m_standin.base() + QStringLiteral("/video/")))
            src = QStringLiteral("stand-in");
        src.replace(QStringLiteral("127.0.0.1:%1").arg(m_standin.port()), QStringLiteral("{host}"));
        QStringList tags;
        const QString uploader = source.value(QLatin1String("uploader")).toString();
        for (const QJsonValue &tag : source.value(QLatin1String("tags")).toArray()) {
            QString text = tag.toString();
            // The tag is replaced only if it names the uploader of this very record. A tag naming
            // someone else stays as it is and makes the comparison fail.
            if (!uploader.isEmpty() && text == QStringLiteral("Загрузил: ") + uploader)
                text = QStringLiteral("Загрузил: {uploader}");
            else if (text == translation && !source.value(QLatin1String("translation")).isUndefined())
                text = QStringLiteral("{translation}");
            tags << text;
        }
        // All four values go in with one call, so a percent sign in an address is not taken for a
        // place marker. A quality of 360 and the text "360" look the same here, which is why
        // resolves() checks the type separately.
        return QStringLiteral("%1 %2 %3: %4")
            .arg(source.value(QLatin1String("quality")).toVariant().toString(),
                 source.value(QLatin1String("srcName")).toString(), src, tags.join(QStringLiteral(", ")));
    }

    // Reports sent until now. A report of the test's own goes last, so that
    // every report the resolution sent before it has arrived once it is there.
    QJsonArray reportsSoFar()
    {
        // Sent through the same client as the resolver's reports. Waiting for it replaces a fixed
        // pause, which would be needed to show that no further report is coming.
        m_api->reportError(kMarker, {kMarker});
        auto markerArrived = [this] {
            for (const QJsonValue &r : m_standin.control("GET", QStringLiteral("reports")).array()) {
                if (r[QLatin1String("body")][QLatin1String("classification")] == kMarker)
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(markerArrived, 5000))
            return {};
        QJsonArray reports;
        // Only the report bodies are returned, without the marker, so an empty array is what a
        // test compares with when nothing should have been reported.
        for (const QJsonValue &r : m_standin.control("GET", QStringLiteral("reports")).array()) {
            if (r[QLatin1String("body")][QLatin1String("classification")] != kMarker)
                reports.append(r[QLatin1String("body")]);
        }
        return reports;
    }

    void fault(const QJsonObject &f)
    {
        const QJsonDocument answer = m_standin.control("POST", QStringLiteral("faults"), f);
        QVERIFY2(answer[QLatin1String("id")].isDouble(), answer.toJson().constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        QVERIFY(m_dir.isValid());
        m_scenarios = m_standin.control("GET", QStringLiteral("scenarios")).object();
        QVERIFY(!m_scenarios.isEmpty());
        m_cookies = std::make_unique<CookieStore>(m_dir.filePath(QStringLiteral("session.json")), m_secrets);
        // The store is loaded to the end before the client is built on it, so no request can meet
        // a half-read session.
        QCoro::waitFor(m_cookies->load());
        m_api = std::make_unique<ApiClient>(m_network, *m_cookies,
                                            QUrl(m_standin.base() + QStringLiteral("/api/")));
        const QUrl site(m_standin.base() + QStringLiteral("/site/"));
        m_api->setSiteBase(site);
        // The name and the label are deliberately different texts. The name selects the secondary
        // source, while the label is what its failure reports carry.
        m_resolver =
            std::make_unique<SourceResolver>(*m_api, SourceResolver::Settings{site, kSecondary, kLabel});
    }

    // Runs before every test and every table row. The tests compare whole lists of requests and
    // reports, and a fault set for one row must not reach the next.
    void init() { m_standin.reset(); }

    // Each row names a scenario, the client's address and the faults to set, then what must
    // follow: providers asked, sources returned, reports sent and warnings logged. resolves()
    // checks them in that order.
    void resolves_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QStringList>("providers"); // asked, in order
        QTest::addColumn<QStringList>("sources");   // see describe()
        // Items joined as the service receives them; "{any}" stands for any
        // non-empty item, "{url}" for the logged uploads request.
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("refused"); // sources left out with a warning

        const QStringList none;
        // Results are expected from the lowest quality to the highest, the opposite of
        // byDescendingQuality(). Rows that mix providers rely on the same order.
        const QStringList kodik{k(360, "Низкое"), k(480, "Среднее"), k(720, "Хорошее")};
        const QStringList uploadsThenKodik{"uploads", "kodik"};

        QTest::newRow("uploads 1080: no provider asked")
            << "uploads1080"
            << "" << QJsonArray() << QStringList{"uploads"}
            << QStringList{upload(1080, "Высокое, {translation}")} << none << 0;
        // The 2160 upload alone does not end the search here. The secondary source is asked, and
        // as it answers, kodik is not. The upload is then merged in by quality, after 360 and 720.
        QTest::newRow("uploads only 2160 in the secondary translation: the secondary source, not kodik")
            << "uploadsOnly2160Secondary"
            << "" << QJsonArray() << QStringList{"uploads", "kodama"}
            << QStringList{secondary(360, "Низкое"), secondary(720, "Хорошее"),
                           upload(2160, "Ультра-эпическое, {translation}, AI")}
            << none << 0;
        QTest::newRow("uploads only 576: kodik not asked")
            << "uploadsOnly576"
            << "" << QJsonArray() << QStringList{"uploads"}
            << QStringList{upload(576, "Хорошее, {translation}, AI")} << none << 0;
        QTest::newRow("kodik only") << "kodikOnly"
                                    << "" << QJsonArray() << uploadsThenKodik << kodik << none << 0;
        QTest::newRow("kodik only, the client's address")
            << "kodikOnly"
            << "203.0.113.7" << QJsonArray() << uploadsThenKodik << kodik << none << 0;
        // The failure costs one report, under the label and not the name, and kodik is asked in
        // its place. The IPv6 address must arrive unchanged in the ip value.
        QTest::newRow("secondary source fails, an IPv6 address")
            << "secondaryFails"
            << "2001:db8::7" << QJsonArray() << QStringList{"uploads", "kodama", "kodik"} << kodik
            << QStringList{"{label}; Request failed with status code 502"} << 0;
        QTest::newRow("kodik fails") << "kodikFails"
                                     << "" << QJsonArray() << uploadsThenKodik << none
                                     << QStringList{"kodik; Request failed with status code 500"} << 0;
        // Uploads answer without an error, so only two reports are expected, one for each provider
        // that failed. The resolution itself still ends normally, with an empty list.
        QTest::newRow("every provider fails")
            << "allProvidersFail"
            << "" << QJsonArray() << QStringList{"uploads", "kodama", "kodik"} << none
            << QStringList{"{label}; {notList}", "kodik; Request failed with status code 500"} << 0;
        QTest::newRow("only_auth passes through")
            << "authOnly"
            << "" << QJsonArray() << uploadsThenKodik
            << QStringList{"360 Kodik only_auth: Низкое, Источник: Kodik",
                           "480 Kodik only_auth: Среднее, Источник: Kodik",
                           "720 Kodik only_auth: Хорошее, Источник: Kodik"}
            << none << 0;
        // The 1080 that cannot be played without signing in is listed beside the others; it
        // neither replaces them nor gets dropped.
        QTest::newRow("an only_auth 1080 beside playable ones")
            << "onlyAuth1080"
            << "" << QJsonArray() << uploadsThenKodik
            << (kodik + QStringList{"1080 Kodik only_auth: Высокое, Источник: Kodik"}) << none << 0;
        // The secondary source is still chosen and kodik left out. Ordering translations is
        // stricter: there a title in another letter case is not preferred.
        QTest::newRow("secondary name in other letter case")
            << "secondaryOtherCase"
            << "" << QJsonArray() << QStringList{"uploads", "kodama"}
            << QStringList{secondary(360, "Низкое"), secondary(720, "Хорошее")} << none << 0;
        QTest::newRow("uploads of every quality")
            << "uploadsAllQualities"
            << "" << QJsonArray() << QStringList{"uploads"}
            << QStringList{upload(576, "Хорошее, {translation}, AI"), upload(720, "Хорошее, {translation}"),
                           upload(1080, "Высокое, {translation}"), upload(1440, "Ультра, {translation}, AI"),
                           upload(2160, "Ультра-эпическое, {translation}, AI")}
            << none << 0;

        // Faults: uploads failing make kodik the only provider of a translation
        // that has an upload of 1080.
        const QString uploads = QStringLiteral("/site/kodik/additional/");
        // This prefix covers the requests to kodama and kodik alike, since they differ only in the
        // query. A fault meant for just one of them needs a limit on how often it applies.
        const QString providers = QStringLiteral("/site/videos/sources/");
        // The text of a dropped connection comes from the network layer, so the row only asks that
        // there is one. The third item is the address of the failed request, which reports about
        // uploads carry and the others do not.
        QTest::newRow("uploads: connection dropped")
            << "uploads1080"
            << "" << QJsonArray{QJsonObject{{"pathPrefix", uploads}, {"drop", true}}} << uploadsThenKodik
            << kodik << QStringList{"vokarin; {any}; {url}"} << 0;
        QTest::newRow("uploads: status 500")
            << "uploads1080"
            << "" << QJsonArray{QJsonObject{{"pathPrefix", uploads}, {"status", 500}}} << uploadsThenKodik
            << kodik << QStringList{"vokarin; Request failed with status code 500; {url}"} << 0;
        // Valid JSON, but the list sits inside an object. It is not unwrapped: it counts as a
        // failure, and kodik takes over.
        QTest::newRow("uploads: an object instead of a list")
            << "uploads1080"
            << ""
            << QJsonArray{QJsonObject{{"pathPrefix", uploads},
                                      {"body", QJsonObject{{"content", QJsonArray()}}}}}
            << uploadsThenKodik << kodik << QStringList{"vokarin; {notList}; {url}"} << 0;
        QTest::newRow("uploads: malformed JSON")
            << "uploads1080"
            << "" << QJsonArray{QJsonObject{{"pathPrefix", uploads}, {"malformed", true}}} << uploadsThenKodik
            << kodik << QStringList{"vokarin; {notList}; {url}"} << 0;
        // With "times" at 1 the fault hits only the first request, to kodama, and kodik then
        // answers. The 2160 upload fetched earlier must survive the failure and still close the
        // list.
        QTest::newRow("secondary source: status 503, then kodik")
            << "uploadsOnly2160Secondary"
            << "" << QJsonArray{QJsonObject{{"pathPrefix", providers}, {"status", 503}, {"times", 1}}}
            << QStringList{"uploads", "kodama", "kodik"}
            << (kodik + QStringList{upload(2160, "Ультра-эпическое, {translation}, AI")})
            << QStringList{"{label}; Request failed with status code 503"} << 0;
        QTest::newRow("kodik: malformed JSON")
            << "kodikOnly"
            << "" << QJsonArray{QJsonObject{{"pathPrefix", providers}, {"malformed", true}}}
            << uploadsThenKodik << none << QStringList{"kodik; {notList}"} << 0;

        // Uploads the stand-in does not have, given through a fault's body.
        // A null translation leaves the field out.
        auto uploadOf = [this](int quality, const QString &translation) {
            QJsonObject record{
                {"id", quality},
                {"quality", quality},
                {"uploader", "mizuki"},
                {"src", m_standin.base() + QStringLiteral("/video/u/%1/index.m3u8").arg(quality)}};
            // Tests for null, not for empty: QString() leaves the field out, whereas an empty but
            // non-null text would be written into the record.
            if (!translation.isNull())
                record.insert("translation", translation);
            return record;
        };
        // The same scenario as the 2160 row above, but with an upload of 720 in its place. This
        // time the upload is enough, and not even the secondary source is asked.
        QTest::newRow("secondary translation with an upload of 720: no provider asked")
            << "uploadsOnly2160Secondary"
            << ""
            << QJsonArray{QJsonObject{{"pathPrefix", uploads},
                                      {"body", QJsonArray{uploadOf(720, kSecondary)}}}}
            << QStringList{"uploads"} << QStringList{upload(720, "Хорошее, {translation}")} << none << 0;
        // At 360 and 480 both sides have a source, and the upload comes first each time. The 360
        // upload has no translation, which leaves an empty last tag, hence the text ending in a
        // comma and a space.
        QTest::newRow("equal qualities: uploads before kodik")
            << "kodikOnly"
            << ""
            << QJsonArray{QJsonObject{
                   {"pathPrefix", uploads},
                   {"body", QJsonArray{uploadOf(480, scenario(QStringLiteral("kodikOnly")).translation),
                                       uploadOf(360, QString())}}}}
            << uploadsThenKodik
            << QStringList{upload(360, "Низкое, "), k(360, "Низкое"), upload(480, "Среднее, {translation}"),
                           k(480, "Среднее"), k(720, "Хорошее")}
            << none << 0;

        // Only web addresses reach the result, whatever a provider sends.
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_standin.port());
        // Ten entries, of which two may come back: the scheme-relative 720 and the 360 whose
        // quality is text. Six are objects with an unplayable or missing src, and two are not
        // objects at all.
        const QJsonArray dangerous{
            QJsonObject{{"quality", 1080}, {"src", "file:///etc/passwd"}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 1080}, {"src", "lavfi://sine=frequency=1000"}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 1080}, {"src", "edl://%0%/etc/passwd"}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 1080}, {"src", "av://lavfi:sine"}, {"srcName", "Kodik"}},
            QJsonObject{{"quality", 1080},
                        {"src", "https://cdn.test/a.m3u8\nfile:///etc/passwd"},
                        {"srcName", "Kodik"}},
            QJsonObject{{"quality", 1080}, {"srcName", "Kodik"}},
            "https://cdn.test/not-an-object.m3u8",
            1080,
            QJsonObject{{"quality", 720},
                        {"src", QStringLiteral("//%1/video/relative/720/index.m3u8").arg(host)},
                        {"srcName", "Kodik"}},
            QJsonObject{{"quality", "360"},
                        {"src", m_standin.base() + QStringLiteral("/video/k/360/video.mp4")},
                        {"srcName", "Kodik"},
                        {"options", "--script=/tmp/x.lua"}}};
        // The 360 comes back like any kodik source: its quality turned into a number and its
        // "options" field gone, which resolves() checks by the keys. The six expected warnings
        // equal the six refused objects.
        QTest::newRow("kodik sends addresses that are no web addresses")
            << "kodikOnly"
            << "" << QJsonArray{QJsonObject{{"pathPrefix", providers}, {"body", dangerous}}}
            << uploadsThenKodik
            << QStringList{k(360, "Низкое"),
                           "720 Kodik https://{host}/video/relative/720/index.m3u8: Хорошее, "
                           "Источник: Kodik"}
            << none << 6;
    }

    void resolves()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, address);
        QFETCH(QJsonArray, faults);
        QFETCH(QStringList, providers);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, reports);
        QFETCH(int, refused);

        // The fetched column hides the member function of the same name, so the call needs this->.
        const Case c = this->scenario(scenario);
        QVERIFY2(c.anime != 0, qPrintable(scenario));
        bool dropped = false;
        for (const QJsonValue &f : faults) {
            fault(f.toObject());
            dropped |= f[QLatin1String("drop")].toBool();
        }
        // Refused sources are named by provider and kind, never by address:
        // the address may carry a provider's token.
        const QRegularExpression refusal(QStringLiteral(
            "^kodik sent a source that cannot be played; left out \\((scheme [a-z]+|no scheme)\\)$"));
        // Each call accounts for a single message, and the test fails if that message never comes.
        // It is therefore repeated once per refused source, before the resolution starts.
        for (int i = 0; i < refused; ++i)
            QTest::ignoreMessage(QtWarningMsg, refusal);
        // Turns any warning that quotes part of a refused address into a failure. It has to be set
        // before resolve(), as it only acts on messages logged afterwards.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("passwd|cdn\\.test|/video/")));

        const QJsonArray result = resolve(c, address);

        // What was asked, in order, with which query values.
        const QJsonArray requests = providerRequests();
        QStringList asked;
        for (const QJsonValue &r : requests) {
            // Qt sends a request once more when its reused connection drops.
            if (dropped && !asked.isEmpty() && asked.last() == providerOf(r))
                continue;
            asked << providerOf(r);
        }
        // Compares the whole sequence, so a provider asked needlessly, or in the wrong order,
        // fails the row even if the sources come out right.
        QCOMPARE(asked, providers);
        const QString episodePath = QStringLiteral("%1/%2").arg(c.anime).arg(c.episode);
        for (const QJsonValue &r : requests) {
            const QJsonObject query = r[QLatin1String("query")].toObject();
            QCOMPARE(query.value(QLatin1String("translation")).toString(), c.translation);
            if (providerOf(r) == QLatin1String("uploads")) {
                QCOMPARE(r[QLatin1String("path")].toString(), "/site/kodik/additional/" + episodePath);
                // Keys come back sorted, so the expected names are listed alphabetically. The
                // exact comparison also catches a parameter too many, such as an ip sent to the
                // uploads route.
                QCOMPARE(query.keys(), QStringList{"translation"});
                continue;
            }
            QCOMPARE(r[QLatin1String("path")].toString(), "/site/videos/sources/" + episodePath);
            QCOMPARE(query.keys(), (QStringList{"ip", "rnd", "source", "translation"}));
            QCOMPARE(query.value(QLatin1String("ip")).toString(),
                     address.isEmpty() ? QStringLiteral("1.1.1.1") : address);
            const QString rnd = query.value(QLatin1String("rnd")).toString();
            // Accepts whole numbers from 0 to 999 without leading zeros: "0", "42" and "999" pass,
            // "007" and "1000" do not.
            QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,2})$")).match(rnd).hasMatch(),
                     qPrintable(rnd));
        }

        // What came back.
        QStringList described;
        for (const QJsonValue &s : result)
            described << describe(s.toObject(), c.translation);
        QCOMPARE(described, sources);
        for (const QJsonValue &s : result) {
            const QJsonObject source = s.toObject();
            QVERIFY(source.value(QLatin1String("tags")).isArray());
            // Uploads are exempt, because they keep every field of their record.
            // uploadsKeepTheirRecords() covers that side.
            if (source.value(QLatin1String("srcName")) == QLatin1String("vokarin"))
                continue;
            // Nothing else a provider sent goes further.
            QCOMPARE(source.keys(), (QStringList{"quality", "src", "srcName", "tags"}));
            // describe() cannot tell 360 from "360", so this is the check that text qualities were
            // really turned into numbers.
            QVERIFY(source.value(QLatin1String("quality")).isDouble());
        }

        // What the service was told.
        QString uploadsUrl;
        // Put together from the raw query as it arrived, so the address in the report is compared
        // with its encoding intact. If a dropped request was sent twice, the last one is taken.
        for (const QJsonValue &r : requests) {
            if (providerOf(r) == QLatin1String("uploads"))
                uploadsUrl = m_standin.base() + r[QLatin1String("path")].toString() + QLatin1Char('?') +
                             r[QLatin1String("rawQuery")].toString();
        }
        // Each provider's failure is its own request: they may reach the
        // service in any order, so reports are matched by the provider
        // they name first.
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("{label}"), kLabel)
                .replace(QStringLiteral("{notList}"), kNotAList)
                .replace(QStringLiteral("{url}"), uploadsUrl);
        };
        const QJsonArray told = reportsSoFar();
        // The sizes must agree before the loop below, which walks both lists by the same index.
        QCOMPARE(told.size(), reports.size());
        QList<QStringList> toldItems;
        for (const QJsonValue &report : told) {
            QCOMPARE(report[QLatin1String("classification")].toString(), QStringLiteral("v3_get_sources;"));
            toldItems << report[QLatin1String("error")].toString().split(QStringLiteral("; "));
        }
        QList<QStringList> expectedItems;
        for (const QString &report : reports)
            expectedItems << report.split(QStringLiteral("; "));
        // The placeholder is filled in before comparing, so both lists are sorted by the same real
        // names. With two failures, "kodik" comes before the label on either side.
        const auto byProvider = [&fill](const QStringList &a, const QStringList &b) {
            return fill(a.first()) < fill(b.first());
        };
        std::sort(toldItems.begin(), toldItems.end(), byProvider);
        std::sort(expectedItems.begin(), expectedItems.end(), byProvider);
        for (int i = 0; i < toldItems.size(); ++i) {
            const QStringList &items = toldItems[i];
            QStringList expected = expectedItems[i];
            QCOMPARE(items.size(), expected.size());
            for (int j = 0; j < expected.size(); ++j) {
                // The received item is copied into the expectation once it is known not to be
                // empty. The comparison of the whole list then passes for this item and still
                // checks the others.
                if (expected[j] == QLatin1String("{any}")) {
                    QVERIFY(!items[j].isEmpty());
                    expected[j] = items[j];
                }
                expected[j] = fill(expected[j]);
            }
            QCOMPARE(items, expected);
        }
    }

    // An upload keeps every field the service sent with it.
    void uploadsKeepTheirRecords()
    {
        const Case c = scenario(QStringLiteral("uploadsAllQualities"));
        const QJsonArray result = resolve(c, {});
        const QJsonArray records =
            m_standin
                .get(QStringLiteral("/site/kodik/additional/%1/%2?translation=%3")
                         .arg(c.anime)
                         .arg(c.episode)
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(c.translation))))
                .array();
        QCOMPARE(result.size(), records.size());
        for (const QJsonValue &s : result) {
            QJsonObject source = s.toObject();
            // These two fields are taken off before the comparison because the resolver adds them.
            // What is left must equal one of the records sent, field for field.
            source.remove(QLatin1String("srcName"));
            source.remove(QLatin1String("tags"));
            QVERIFY2(records.contains(source), QJsonDocument(source).toJson().constData());
        }
    }

    void translationTitleArrivesWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("every delimiter") << QStringLiteral("Ёж & Ко #1? 50%+1 = да/нет; ok");
        // The title itself contains percent sequences. Sent without encoding the percent signs, it
        // would arrive decoded, beginning with "+&#" instead of "%2B%26%23".
        QTest::newRow("looks encoded") << QStringLiteral("%2B%26%23 a+b");
        QTest::newRow("stand-in title with an ampersand") << QStringLiteral("Ёж & Ко");
    }

    void translationTitleArrivesWhole()
    {
        QFETCH(QString, title);
        const Case c = scenario(QStringLiteral("kodikOnly"));
        (void)resolve({c.anime, c.episode, title}, {});
        const QJsonArray requests = providerRequests();
        // One request for uploads and one to kodik. Both carry the title, so both encodings are
        // checked.
        QCOMPARE(requests.size(), 2);
        for (const QJsonValue &r : requests) {
            QCOMPARE(r[QLatin1String("query")][QLatin1String("translation")].toString(), title);
            const QString raw = r[QLatin1String("rawQuery")].toString();
            // Each of these would change the title if sent bare: a "#" ends the query, a "+" may
            // be read as a space, and a space is not allowed in an address.
            for (const QChar bare : {QLatin1Char(' '), QLatin1Char('+'), QLatin1Char('#')})
                QVERIFY2(!raw.contains(bare), qPrintable(raw));
        }
    }

    // Every provider request draws its own number; a cache on the way never
    // sees the same address twice in a row.
    void randomNumberIsFreshForEveryRequest()
    {
        // In this scenario kodama fails and kodik is asked next, so each resolution makes two
        // numbered requests. Ten rounds give the 20 counted below.
        const Case c = scenario(QStringLiteral("secondaryFails"));
        for (int i = 0; i < 10; ++i)
            (void)resolve(c, {});
        QSet<int> seen;
        int requests = 0;
        for (const QJsonValue &r : providerRequests()) {
            if (providerOf(r) == QLatin1String("uploads"))
                continue;
            bool ok = false;
            const int rnd = r[QLatin1String("query")][QLatin1String("rnd")].toString().toInt(&ok);
            QVERIFY(ok && rnd >= 0 && rnd <= 999);
            seen.insert(rnd);
            ++requests;
        }
        QCOMPARE(requests, 20);
        // Asks only for two different numbers. Among 20 draws from 1000 values a repeat can well
        // happen by chance, so requiring all to differ would make the test fail now and then.
        QVERIFY2(seen.size() > 1, "the same number for every request");
    }

    void resolutionsRunSideBySide()
    {
        const Case kodikOnly = scenario(QStringLiteral("kodikOnly"));
        const Case uploads = scenario(QStringLiteral("uploadsAllQualities"));
        // The uploads of the first answer late, so the second resolution runs
        // all the way through while the first waits.
        fault({{"path",
                QStringLiteral("/site/kodik/additional/%1/%2").arg(kodikOnly.anime).arg(kodikOnly.episode)},
               {"delayMs", 500}});
        // The task starts running when it is called, so its uploads request is already on its way
        // before the second resolution begins. Neither is awaited until both have started.
        auto first =
            m_resolver->resolveSources(kodikOnly.anime, kodikOnly.episode, kodikOnly.translation, {});
        auto second = m_resolver->resolveSources(uploads.anime, uploads.episode, uploads.translation,
                                                 QStringLiteral("203.0.113.9"));
        // The second is awaited first, while the first is still held up by the delay. Results
        // mixed up between the two would show in the quality lists below.
        const QJsonArray secondResult = await(std::move(second));
        const QJsonArray firstResult = await(std::move(first));
        auto qualities = [](const QJsonArray &list) {
            QList<int> q;
            for (const QJsonValue &s : list)
                q << s[QLatin1String("quality")].toInt();
            return q;
        };
        QCOMPARE(qualities(firstResult), (QList<int>{360, 480, 720}));
        QCOMPARE(qualities(secondResult), (QList<int>{576, 720, 1080, 1440, 2160}));
        for (const QJsonValue &r : providerRequests()) {
            if (providerOf(r) == QLatin1String("kodik"))
                QCOMPARE(r[QLatin1String("query")][QLatin1String("ip")].toString(),
                         QStringLiteral("1.1.1.1"));
        }
    }

    // The anime's upload list, asked of the API: the records as sent, or an
    // empty list whatever went wrong (no report: only the player's marks
    // depend on it).
    void uploadList_data()
    {
        QTest::addColumn<QJsonObject>("fault"); // empty: none
        QTest::addColumn<bool>("listed");
        const QString list = QStringLiteral("/api/kodik/vokarin/list/");
        QTest::newRow("the stand-in's list") << QJsonObject() << true;
        QTest::newRow("status 500") << QJsonObject{{"pathPrefix", list}, {"status", 500}} << false;
        QTest::newRow("connection dropped") << QJsonObject{{"pathPrefix", list}, {"drop", true}} << false;
        // The inner list is not empty, so code that unwrapped the object would return [1] and fail
        // the comparison with an empty array.
        QTest::newRow("an object instead of a list")
            << QJsonObject{{"pathPrefix", list}, {"body", QJsonObject{{"content", QJsonArray{1}}}}} << false;
        QTest::newRow("malformed JSON") << QJsonObject{{"pathPrefix", list}, {"malformed", true}} << false;
        // Slowness alone is no failure: after 800 ms the list must still arrive complete.
        QTest::newRow("slow answer") << QJsonObject{{"pathPrefix", list}, {"delayMs", 800}} << true;
    }

    void uploadList()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, listed);
        // The fetched column hides the helper, hence this->. An empty object means the row sets no
        // fault.
        if (!fault.isEmpty())
            this->fault(fault);
        // Must be announced before the call. It also makes the warning compulsory: a failure that
        // passed without one would fail the row.
        if (!listed)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^upload list of anime \\d+ failed: .+")));
        const qint64 anime = scenario(QStringLiteral("showcase")).anime;
        const QJsonArray uploads = await(m_resolver->uploadList(anime));

        const QJsonArray asked = m_standin.log(QStringLiteral("/api/kodik/vokarin/list/"));
        QVERIFY(!asked.isEmpty());
        // Looks at the first request only and does not count them, since Qt may send a request
        // again when its connection drops.
        QCOMPARE(asked.first()[QLatin1String("path")].toString(),
                 QStringLiteral("/api/kodik/vokarin/list/%1").arg(anime));
        if (!listed) {
            QCOMPARE(uploads, QJsonArray());
            QCOMPARE(reportsSoFar(), QJsonArray());
            return;
        }
        // Clears the row's fault, so that the direct request below gets the plain list to compare
        // with. The log was already read above.
        m_standin.reset();
        QCOMPARE(uploads, m_standin.get(QStringLiteral("/api/kodik/vokarin/list/%1").arg(anime)).array());
        // Every episode and translation with uploads, not one episode's.
        QSet<int> episodes;
        QSet<QString> translations;
        for (const QJsonValue &u : uploads) {
            QCOMPARE(u[QLatin1String("anime_id")].toInteger(), anime);
            episodes.insert(u[QLatin1String("episode")].toInt());
            translations.insert(u[QLatin1String("translation")].toString());
        }
        // More than one episode and translation must be present, otherwise the check could not
        // tell the list of the whole anime from that of a single episode.
        QVERIFY(episodes.size() > 1);
        QVERIFY(translations.size() > 1);
    }
};

// A core application is enough here, as it provides the event loop that the network and the
// awaited tasks need.
QTEST_GUILESS_MAIN(TestSourceResolver)
#include "tst_sourceresolver.moc"
