// The profile page's controller on the client's own services against the
// stand-in: which record shows first, the friend-state button through every
// status and failure, and what a chosen picture turns into on the way to the
// service, read back from what the stand-in received.

#include "pagesfixture.h"
#include "services/cache/recordcaches.h"
#include "standinprocess.h"
#include "ui/pages/profile/profilecontroller.h"
#include "ui/store/store.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using standintest::Standin;
using vokarin::ProfileController;

namespace {

// The trailing slash matters: upload() appends the kind, "avatar" or "banner", to get the full
// path it expects in the log.
const QString kUploadPath = QStringLiteral("/api/media/a/upload/");
const QString kInfoPath = QStringLiteral("/api/users/info/");

// Encodes in memory, so a row can hold the exact bytes that are later compared with what was
// received. A quality of -1 leaves the choice to Qt's default for the format.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture with something in it, so that a stretched copy can be told from
// a cropped one.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The painter is a temporary and ends with this statement, so it has let go of the image
    // before the return. Taking width - width / 2 covers odd widths: 5 gives two red columns and
    // three blue.
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// Random pixels hardly compress, which is how the "large banner" row gets a really big JPEG. The
// fixed seed gives the same picture on every run.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        // A pixel of this format is a 32-bit value, so a row can be filled through a quint32
        // pointer. The top byte is set to 0xff, as Format_RGB32 expects.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return image;
}

// One frame, one pixel: Qt reads GIF but does not write it.
const QByteArray kGif =
    QByteArray::fromHex("4749463839610100010080000000ff00ffffff21f90401000000002c000000000100"
                        "010000020244010039");

// The checksum that PNG chunks carry, worked out bit by bit without a table. It is only used on 17
// bytes, so speed does not matter.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // The cast keeps a byte above 0x7f from being sign-extended where char is signed, which
        // would flip the upper 24 bits of the sum as well.
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask: all ones when the bit is 1, so the
        // polynomial is applied, and zero when it is 0.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims `side` × `side` pixels: the pixels would
// take gigabytes once decoded.
QByteArray claimedPng(quint32 side)
{
    // Starts from a valid 4 × 4 picture and changes only the header, so the file stays small while
    // the claimed size is huge.
    QByteArray png = encoded(halves(4, 4), "PNG");
    // Signature (8), length (4), "IHDR" (4), width (4), height (4).
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the highest byte first. For 20000, which is 0x4e20, the four
        // bytes are 00 00 4e 20.
        png[16 + i] = char(side >> (24 - 8 * i));
        png[20 + i] = char(side >> (24 - 8 * i));
    }
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right after them at 29. With the old value left in, a reader could refuse the file
    // for its checksum and never look at the size.
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace

class TestProfileController : public QObject {
    Q_OBJECT

    Standin m_standin;
    // The services work inside this folder and the page works on the services, so the three are
    // declared in that order and destroyed in the reverse one.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<pagestest::Services> m_services;
    std::unique_ptr<ProfileController> m_page;
    // Holds the pictures to upload and lives as long as the class. Rows that share a file name
    // simply overwrite it.
    QTemporaryDir m_files;

    // Usable only between init() and cleanup(), since m_services is null outside them.
    vokarin::Store &store() { return m_services->app.store; }

    void signInDemo()
    {
        vokarin::CookieStore &cookies = m_services->app.cookies;
        // The cookie store becomes ready asynchronously, so this blocks until it is, before the
        // token pair is written into it.
        QCoro::waitFor(cookies.ready());
        const auto [access, refresh] = m_standin.loginDemo();
        vokarin::SessionCookies::writePair(cookies, QString::fromLatin1(access),
                                           QString::fromLatin1(refresh));
        // The signed-in user as the application root keeps it.
        store().setUserInfo(m_standin.get(QStringLiteral("/api/users/me"), access).object());
    }

    // The username goes into the page properties before the controller is made and shown. The
    // returned pointer belongs to m_page and is good until cleanup() or the next call.
    ProfileController *showProfile(const QString &username)
    {
        store().setPageProps(QJsonObject{{QStringLiteral("username"), username}});
        m_page = std::make_unique<ProfileController>(store(), m_services->app.social,
                                                     *QThreadPool::globalInstance(),
                                                     m_services->app.settings.mediaBase);
        m_page->show();
        return m_page.get();
    }

    // Reads the cache from disk, not from memory. A missing or half-written file gives an empty
    // array, so callers can poll this until the record turns up.
    QJsonArray cachedUsers() const
    {
        QFile file(m_services->app.settings.dataFolder + QStringLiteral("/cache/users.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    void fault(const QJsonObject &fault) { m_standin.control("POST", QStringLiteral("faults"), fault); }

    // Returns the full path, or an empty string if the bytes could not all be written. An empty
    // array is fine: write() returns 0, which equals its size, and an empty file is left behind.
    // The file is closed on return, so the caller can open it at once.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.output())); }

    void init()
    {
        m_standin.reset();
        m_data = std::make_unique<QTemporaryDir>();
        m_services = std::make_unique<pagestest::Services>(m_data->path(), m_standin.base());
        signInDemo();
        // Signing in makes requests of its own. The log is emptied after it so that each test
        // counts only what the page sends.
        m_standin.control("DELETE", QStringLiteral("log"));
    }

    void cleanup()
    {
        // The controller holds references to the store and the social service, so it goes first.
        // Requests under way and jobs on the global pool are then given time to end before the
        // services themselves are destroyed.
        m_page.reset();
        QVERIFY(m_services->settle());
        QThreadPool::globalInstance()->waitForDone();
        m_services.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    // Which record shows before the service answers: the user cache is
    // searched by id for a key with a hyphen, by name otherwise.
    void cachedRecordFirst_data()
    {
        QTest::addColumn<QJsonObject>("cached");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("atOnce"); // the name shown before the answer; empty: the loader
        QTest::addColumn<QString>("fresh");  // the name shown after it
        const QJsonObject aoi{{"id", 9001}, {"username", "aoi"}, {"level", 3}};
        const QJsonObject neko{{"id", 9002}, {"username", "neko-chan"}, {"level", 3}};
        const QJsonObject textId{{"id", "aoi-9001"}, {"username", "aoi"}, {"level", 3}};
        QTest::newRow("by name") << aoi << "aoi"
                                 << "aoi"
                                 << "aoi";
        // The hyphen sends the search to the ids. This record's id is 9002, not "neko-chan", so
        // nothing matches and the loader shows until the service answers.
        QTest::newRow("a name with a hyphen is never found") << neko << "neko-chan"
                                                             << ""
                                                             << "neko-chan";
        // Here the id itself is the text "aoi-9001", so the search by id succeeds and the page
        // shows the name "aoi".
        QTest::newRow("a key with a hyphen finds the id") << textId << "aoi-9001"
                                                          << "aoi"
                                                          << "aoi";
        QTest::newRow("nobody cached") << QJsonObject() << "aoi"
                                       << ""
                                       << "aoi";
    }
    void cachedRecordFirst()
    {
        QFETCH(QJsonObject, cached);
        QFETCH(QString, key);
        QFETCH(QString, atOnce);
        QFETCH(QString, fresh);
        if (!cached.isEmpty())
            QCoro::waitFor(m_services->app.records.cacheUser(cached));
        // The answer is held for 1.5 seconds, while the cached name must show within 1 second, so
        // a name seen in that time cannot have come from the service.
        fault({{"pathPrefix", kInfoPath}, {"delayMs", 1500}});
        ProfileController *page = showProfile(key);
        if (atOnce.isEmpty()) {
            // The answer is late on purpose: until then, only the loader.
            QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(kInfoPath).isEmpty(), 5000);
            QVERIFY(!page->hasUser());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(page->username(), atOnce, 1000);
            QCOMPARE(page->user(), QJsonValue(cached));
        }
        // True only for the row with the key "aoi-9001", the one case that is found in the cache
        // but not by the service.
        if (key.contains(QLatin1Char('-')) && !atOnce.isEmpty()) {
            // The service knows no user of that name: the cached one stays.
            QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(kInfoPath).isEmpty(), 5000);
            QVERIFY(m_services->settle());
            QCOMPARE(page->user(), QJsonValue(cached));
            return;
        }
        // The service's record replaces it and is kept for the next time.
        QTRY_VERIFY_WITH_TIMEOUT(page->hasUser() && page->user() != QJsonValue(cached), 10000);
        QCOMPARE(page->username(), fresh);
        // Counted before the test asks for the same path itself on the next line, so its own
        // request cannot get into the number.
        QCOMPARE(m_standin.log(kInfoPath).size(), 1);
        const QJsonObject record = m_standin.get(kInfoPath + fresh).object();
        QCOMPARE(page->user(), QJsonValue(record));
        // The cache file may be written some time after the page has changed, so the test waits
        // for the record to appear there.
        QTRY_VERIFY_WITH_TIMEOUT(cachedUsers().contains(QJsonValue(record)), 5000);
    }

    void ownProfileAsksNothing()
    {
        ProfileController *page = showProfile(QStringLiteral("demo"));
        // Checked without waiting: the signed-in user's record is already in the store, so the
        // page has it as soon as it is shown.
        QVERIFY(page->hasUser());
        QVERIFY(page->own());
        QVERIFY(!page->friendButtonShown());
        QCOMPARE(page->user(), store().userInfo());
        // Waits for a request that is expected to come. Checking right away that nothing was asked
        // would pass merely because the page had not sent anything yet.
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.log(QStringLiteral("/api/events/presense")).size(), 1, 5000);
        QVERIFY(m_services->settle());
        QVERIFY(m_standin.log(kInfoPath).isEmpty());
        QVERIFY(m_standin.log(QStringLiteral("/api/users/friends/status/")).isEmpty());
    }

    // Each status of the table, its press and what a failed request leaves.
    void friendButton_data()
    {
        // The table gives the state before the press, the request it should cause and the state
        // after it. In the refused rows the last two columns repeat the first status and label, as
        // a failure must change nothing.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("method"); // sent on a press; empty: nothing
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("labelAfter");
        const QString put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");
        const QString requests = QStringLiteral("/api/users/friends/requests/");
        const QString friends = QStringLiteral("/api/users/friends/");
        QTest::newRow("none") << "aoi"
                              << "none"
                              << "Добавить в друзья" << put << requests + "aoi" << false << "sended"
                              << "Заявка отправлена";
        // Accepting somebody's request is the same PUT as sending one. The status before the press
        // decides whether the outcome is "sended" or "friend".
        QTest::newRow("received") << "kira-sensei"
                                  << "received"
                                  << "Предлагает подружиться" << put << requests + "kira-sensei" << false
                                  << "friend"
                                  << "Удалить из друзей";
        // With a request already sent the button is only a label: the empty method means a press
        // must send nothing.
        QTest::newRow("sended") << "shiro"
                                << "sended"
                                << "Заявка отправлена" << QString() << QString() << false << "sended"
                                << "Заявка отправлена";
        // Removing a friend goes to the friends path itself, not to the requests path below it.
        QTest::newRow("friend") << "sakura_hana"
                                << "friend"
                                << "Удалить из друзей" << del << friends + "sakura_hana" << false << "none"
                                << "Добавить в друзья";
        QTest::newRow("none, refused") << "aoi"
                                       << "none"
                                       << "Добавить в друзья" << put << requests + "aoi" << true << "none"
                                       << "Добавить в друзья";
        QTest::newRow("received, refused")
            << "kira-sensei"
            << "received"
            << "Предлагает подружиться" << put << requests + "kira-sensei" << true << "received"
            << "Предлагает подружиться";
        QTest::newRow("friend, refused")
            << "sakura_hana"
            << "friend"
            << "Удалить из друзей" << del << friends + "sakura_hana" << true << "friend"
            << "Удалить из друзей";
    }
    void friendButton()
    {
        QFETCH(QString, user);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, fails);
        QFETCH(QString, after);
        QFETCH(QString, labelAfter);
        ProfileController *page = showProfile(user);
        QTRY_VERIFY_WITH_TIMEOUT(page->hasUser(), 10000);
        QVERIFY(page->friendButtonShown());
        // The friend status is loaded apart from the user's record, and the button counts as busy
        // until it is there. Pressing earlier would test the loading state instead.
        QTRY_VERIFY_WITH_TIMEOUT(!page->friendBusy(), 10000);
        QCOMPARE(page->friendStatus(), status);
        QCOMPARE(page->friendLabel(), label);

        // The answer comes late, so that the loader can be seen.
        QJsonObject slow{{"path", path.isEmpty() ? QStringLiteral("/none") : path}, {"delayMs", 800}};
        // Naming the method limits the fault to the press. The row without a request has the path
        // "/none", which the page is not expected to ask for.
        if (!method.isEmpty())
            slow.insert(QStringLiteral("method"), method);
        if (fails)
            slow.insert(QStringLiteral("status"), 500);
        fault(slow);
        // Marks the end of the log, so that the requests made while loading the page are left out
        // of the count below.
        const qsizetype before = m_standin.log().size();
        page->pressFriendButton();
        if (!method.isEmpty()) {
            // Checked straight after the press, with no event loop in between, so the busy state
            // must be set inside pressFriendButton() itself.
            QVERIFY(page->friendBusy());
            // A second press while busy sends nothing more.
            page->pressFriendButton();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!page->friendBusy(), 10000);
        QVERIFY(m_services->settle());
        QCOMPARE(page->friendStatus(), after);
        QCOMPARE(page->friendLabel(), labelAfter);
        const QJsonArray sent = m_standin.log();
        QJsonArray presses;
        // Requests under /api/events/ are skipped because they do not come from the button and may
        // fall into the same stretch of the log.
        for (qsizetype i = before; i < sent.size(); ++i)
            if (!sent[i][QStringLiteral("decodedPath")].toString().startsWith(QLatin1String("/api/events/")))
                presses.append(sent[i]);
        if (method.isEmpty()) {
            QVERIFY2(presses.isEmpty(), QJsonDocument(presses).toJson().constData());
            return;
        }
        // Exactly one, although the button was pressed twice.
        QCOMPARE(presses.size(), 1);
        QCOMPARE(presses[0][QStringLiteral("method")].toString(), method);
        QCOMPARE(presses[0][QStringLiteral("decodedPath")].toString(), path);
        // What the service now says matches what the button shows.
        if (!fails) {
            // The test logs in again and asks the service directly. This shows that the request
            // had its effect and that the page did not just change its own label.
            const QByteArray bearer = m_standin.loginDemo().first;
            QCOMPARE(QString::fromUtf8(
                         m_standin.get(QStringLiteral("/api/users/friends/status/") + user, bearer).body),
                     after);
        }
    }

    // The status request failing leaves the loader; a status outside the
    // table gives a button that says and does nothing.
    void unusableStatus_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("busy");
        // A failed status request leaves friendBusy() true, which is what keeps the loader on the
        // page.
        QTest::newRow("failure") << QJsonObject{{"status", 500}} << true;
        QTest::newRow("unknown status")
            << QJsonObject{{"body", "blocked"}, {"contentType", "text/plain"}} << false;
    }
    void unusableStatus()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, busy);
        // The full path of one user's status, so the user's own record still loads normally.
        answer.insert(QStringLiteral("path"), QStringLiteral("/api/users/friends/status/aoi"));
        fault(answer);
        ProfileController *page = showProfile(QStringLiteral("aoi"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.log(QStringLiteral("/api/users/friends/status/")).isEmpty(),
                                 10000);
        QVERIFY(m_services->settle());
        QCOMPARE(page->friendBusy(), busy);
        if (busy)
            return;
        // The unknown word is kept as the status, and only the label is empty.
        QCOMPARE(page->friendStatus(), QStringLiteral("blocked"));
        QVERIFY(page->friendLabel().isEmpty());
        // The log is searched by the start of the path, and the earlier status request also begins
        // with /api/users/friends/. Without this step it would look like a result of the press.
        m_standin.control("DELETE", QStringLiteral("log"));
        page->pressFriendButton();
        QVERIFY(!page->friendBusy());
        QVERIFY(m_services->settle());
        QVERIFY(m_standin.log(QStringLiteral("/api/users/friends/")).isEmpty());
    }

    // What reaches the service for each chosen file, read back from the
    // stand-in; a file that cannot be used sends nothing.
    void upload_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format"); // as received; empty: nothing sent
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("unchanged");
        // Shared by three rows: whole, cut in half and with bytes added after its end.
        const QByteArray jpeg = encoded(halves(1000, 500), "JPEG", 90);
        // An avatar is scaled to 250 × 250 and sent as PNG whatever its shape: this one is twice
        // as wide as high, the next ten times as high as wide.
        QTest::newRow("JPEG avatar") << "avatar"
                                     << "photo.jpg" << jpeg << "png" << QSize(250, 250) << false;
        QTest::newRow("PNG avatar") << "avatar"
                                    << "square.png" << encoded(halves(40, 400), "PNG") << "png"
                                    << QSize(250, 250) << false;
        // A GIF avatar keeps its bytes and its 1 × 1 size. Turning it into a PNG would lose any
        // animation.
        QTest::newRow("GIF avatar") << "avatar"
                                    << "moving.gif" << kGif << "gif" << QSize(1, 1) << true;
        // Banners are neither scaled nor encoded again; the bytes received must equal the file's.
        QTest::newRow("JPEG banner") << "banner"
                                     << "wide.jpg" << encoded(halves(1000, 250), "JPEG", 90) << "jpeg"
                                     << QSize(1000, 250) << true;
        QTest::newRow("large banner")
            << "banner"
            << "huge.jpg" << encoded(noise(4000, 1000), "JPEG", 100) << "jpeg" << QSize(4000, 1000) << true;
        QTest::newRow("text named like a picture")
            << "avatar"
            << "notes.png" << QByteArray("just some words\n") << QString() << QSize() << false;
        // Although a banner is sent as it is, it must first prove to be a picture: text with a
        // .jpg name is refused.
        QTest::newRow("text as banner")
            << "banner"
            << "notes.jpg" << QByteArray("just some words\n") << QString() << QSize() << false;
        QTest::newRow("truncated JPEG")
            << "avatar"
            << "cut.jpg" << jpeg.left(jpeg.size() / 2) << QString() << QSize() << false;
        // At four bytes a pixel this would need 20000 × 20000 × 4 = 1.6 billion bytes. It has to
        // be refused like any other unusable file.
        QTest::newRow("20000 × 20000") << "avatar"
                                       << "bomb.png" << claimedPng(20000) << QString() << QSize() << false;
        QTest::newRow("empty file") << "avatar"
                                    << "empty.png" << QByteArray() << QString() << QSize() << false;
        QTest::newRow("vanished file") << "avatar"
                                       << "gone.png" << QByteArray("-") << QString() << QSize() << false;
        // What phones put after a photo's end (their trailer, a second
        // picture) is no part of it.
        QByteArray trailer(1024, '\0');
        // 37 and 256 have no common factor, so the values 0, 37, 74 and so on pass through all 256
        // bytes before repeating, four times over in 1024.
        for (qsizetype i = 0; i < trailer.size(); ++i)
            trailer[i] = char(i * 37 % 256);
        QTest::newRow("JPEG with 1 KB after its end")
            << "avatar"
            << "phone.jpg" << jpeg + trailer << "png" << QSize(250, 250) << false;
        // The counterpart to the 20000 × 20000 row: 10000 × 5000 is 50 million pixels, large but
        // real, and must still be accepted.
        QTest::newRow("50 MP photo") << "avatar"
                                     << "large.jpg" << encoded(halves(10000, 5000), "JPEG", 80) << "png"
                                     << QSize(250, 250) << false;
    }
    void upload()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(bool, unchanged);
        const QString path = file(name, bytes);
        QVERIFY(!path.isEmpty());
        // The file is written and then deleted, which gives a path that was valid when chosen but
        // cannot be opened any more.
        if (name == QLatin1String("gone.png"))
            QVERIFY(QFile::remove(path));
        ProfileController *page = showProfile(QStringLiteral("demo"));
        QVERIFY(page->own());
        // The spy is attached before the upload starts, so even a signal sent from within
        // uploadPath() would be caught.
        QSignalSpy finished(page, &ProfileController::uploadFinished);
        page->uploadPath(kind, path);
        // The long limit is for the rows with very large pictures, which take time to decode,
        // scale and send.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // The number of uploads under way must be back at zero on failure as well as on success,
        // so this stands ahead of the branch.
        QCOMPARE(page->uploading(), 0);
        const QJsonArray received = m_standin.control("GET", QStringLiteral("uploads")).array();
        if (format.isEmpty()) {
            // The signal carries a success flag and a text. On failure the text must give some
            // reason, while the page shows its own fixed message.
            QVERIFY(!finished.first().at(0).toBool());
            QVERIFY(!finished.first().at(1).toString().isEmpty());
            QVERIFY(received.isEmpty());
            // Not only was nothing stored: no upload request was even sent, so the file was turned
            // down on the client's side.
            QVERIFY(m_standin.log(kUploadPath).isEmpty());
            // The page says in a line that the picture could not be used.
            QCOMPARE(page->uploadMessage(), QStringLiteral("Не удалось открыть изображение"));
            QVERIFY(page->uploadPreview().isEmpty());
            return;
        }
        QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
        QCOMPARE(received.size(), 1);
        const QJsonObject got = received.first().toObject();
        QCOMPARE(got[QStringLiteral("kind")].toString(), kind);
        QCOMPARE(got[QStringLiteral("username")].toString(), QStringLiteral("demo"));
        QCOMPARE(got[QStringLiteral("format")].toString(), format);
        QCOMPARE(QSize(got[QStringLiteral("width")].toInt(), got[QStringLiteral("height")].toInt()), size);
        QCOMPARE(m_standin.log(kUploadPath).first()[QStringLiteral("decodedPath")].toString(),
                 kUploadPath + kind);
        // Fetches the stored bytes themselves, as the list above gives only the kind, user, format
        // and dimensions.
        const QByteArray sent = m_standin.get(QStringLiteral("/__control/uploads/1")).body;
        if (unchanged) {
            QCOMPARE(sent, bytes);
        } else {
            // Stretched, not cropped: the left half stays red, the right blue.
            QImage image = QImage::fromData(sent, "PNG");
            QCOMPARE(image.size(), QSize(250, 250));
            // Scaling and JPEG compression shift colours a little, so each channel may be off by
            // up to 23 instead of having to match exactly.
            const auto similar = [](QRgb pixel, QRgb wanted) {
                return qAbs(qRed(pixel) - qRed(wanted)) < 24 && qAbs(qGreen(pixel) - qGreen(wanted)) < 24 &&
                       qAbs(qBlue(pixel) - qBlue(wanted)) < 24;
            };
            // In the scaled copy the two halves meet at x = 125. The points at 20 and 230 are far
            // from that seam, where the colours may blend.
            QVERIFY(similar(image.pixel(20, 125), qRgb(255, 0, 0)));
            QVERIFY(similar(image.pixel(230, 125), qRgb(0, 0, 255)));
        }
        QCOMPARE(page->uploadMessage(),
                 (kind == QLatin1String("avatar") ? QStringLiteral("Аватар") : QStringLiteral("Баннер")) +
                     QStringLiteral(" будет обновлен в скором времени"));
        QVERIFY(page->uploadPreview().startsWith(QStringLiteral("data:image/")));
        // The part after the comma is the picture in Base64. It must decode to the bytes that were
        // sent, so the preview shows the converted avatar and not the file first chosen.
        QCOMPARE(QByteArray::fromBase64(page->uploadPreview().section(QLatin1Char(','), 1).toLatin1()), sent);
        if (name == QLatin1String("huge.jpg"))
            qInfo("the stand-in took a banner of %lld bytes", qlonglong(sent.size()));
    }

    void refusedUploadSaysSo()
    {
        // The fault matches any path that begins with the upload path, so it would catch either
        // kind.
        fault({{"pathPrefix", kUploadPath}, {"status", 500}});
        ProfileController *page = showProfile(QStringLiteral("demo"));
        QSignalSpy finished(page, &ProfileController::uploadFinished);
        // The GIF is a valid picture, so the only thing that can go wrong here is the service's
        // answer.
        page->uploadPath(QStringLiteral("avatar"), file(QStringLiteral("a.gif"), kGif));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // The refusal is not followed by a second attempt. The message then differs from the one
        // for an unreadable picture, and no preview is left showing.
        QCOMPARE(m_standin.log(kUploadPath).size(), 1);
        QCOMPARE(page->uploadMessage(), QStringLiteral("Произошла ошибка"));
        QVERIFY(page->uploadPreview().isEmpty());
    }
};

// Unlike a guiless test, this one gets a GUI application object, as the page works with images;
// its event loop also drives the network requests and timed waits.
QTEST_MAIN(TestProfileController)
#include "tst_profilecontroller.moc"
