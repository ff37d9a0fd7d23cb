// The own avatar and banner after an upload, in the real client under Xvfb
// against the stand-in, which keeps the address and serves the new picture
// behind it: the new one shows at once on the profile and in the side
// navigation, and again after a restart over the same data folder (also
// when the service cannot be reached then: the copy on disk shows). What is
// drawn is compared with what was uploaded.

#include "apptestharness.h"
#include "framesdrawn.h"
#include "signedinclient.h"
#include "standinprocess.h"
#include "ui/store/page.h"
#include "ui/theme/fonts.h"
#include "uidriver.h"

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/qmlmodules.h"

using standintest::Standin;
using vokarin::test::findItem;

namespace {

// A colour no generated avatar or banner has: theirs are less saturated.
const QColor kUploaded(255, 0, 255);

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestProfilePictures : public QObject {
    Q_OBJECT

    Standin m_standin;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<vokarin::test::AppHarness> m_app;
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_files;

    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QObject *controller() const
    {
        QQuickItem *page = find(QStringLiteral("profilePage"));
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }

    // The client started over the test's data folder, signed in.
    void start()
    {
        m_window = nullptr;
        m_app = std::make_unique<vokarin::test::AppHarness>(m_standin.base(),
                                                            QStringLiteral("vokarin-test-profilepictures"));
        m_app->settings.dataFolder = m_data->filePath(QStringLiteral("data"));
        m_app->settings.pictureCache = m_data->filePath(QStringLiteral("data/pictures"));
        const QString error = vokarin::test::openSignedIn(*m_app, m_standin);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_app->window();
    }
    void openOwnProfile()
    {
        m_app->services().store.navigate(vokarin::page::Profile,
                                         QJsonObject{{QStringLiteral("username"), QStringLiteral("demo")}});
        QTRY_VERIFY_WITH_TIMEOUT(controller(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("avatarPicture"))->property("status").toInt() == 1 &&
                                     find(QStringLiteral("bannerPicture"))->property("status").toInt() == 1,
                                 10000);
    }

    // The colour drawn in the upper middle of a picture (clear of the
    // initials a generated avatar carries), from the window's last frame.
    // The side navigation's user block shows only while the pointer is on
    // the navigation, over the page's left part.
    QColor drawn(const QString &name)
    {
        QQuickItem *item = find(name);
        if (!item)
            return {};
        QQuickItem *block = find(QStringLiteral("userBlock"));
        const bool inNavigation = name == QLatin1String("userAvatarImage");
        QTest::mouseMove(m_window, inNavigation ? QPoint(25, m_window->height() / 2)
                                                : QPoint(m_window->width() - 5, m_window->height() - 5));
        if (!QTest::qWaitFor([&] { return block->opacity() == (inNavigation ? 1.0 : 0.0); }, 5000))
            return {};
        vokarin::test::FramesDrawn frame(m_window);
        m_window->update();
        (void)frame.wait(2000);
        const QImage shot = m_window->grabWindow();
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() * 0.2));
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    }

    QString pictureFile(const QString &kind)
    {
        const bool avatar = kind == QLatin1String("avatar");
        QImage image(avatar ? QSize(300, 300) : QSize(1200, 300), QImage::Format_RGB32);
        image.fill(kUploaded);
        const QString path =
            m_files.filePath(kind + (avatar ? QStringLiteral(".png") : QStringLiteral(".jpg")));
        return image.save(path, avatar ? "PNG" : "JPEG", 95) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        vokarin::Fonts::load();
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
    }

    void init()
    {
        m_standin.reset();
        m_data = std::make_unique<QTemporaryDir>();
        // Nothing an earlier case drew stays in memory.
        QQuickWindow().releaseResources();
    }

    void cleanup()
    {
        m_window = nullptr;
        m_app.reset();
        m_standin.control("DELETE", QStringLiteral("faults"));
    }

    // The file dialogs offer only what this program can read: every pattern
    // names a format an installed reader takes.
    void dialogsOfferWhatDecodes_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("needed");
        QTest::addColumn<QStringList>("allowed"); // empty: any readable
        QTest::newRow("avatar") << "avatarDialog" << QStringList{"*.png", "*.jpg", "*.jpeg", "*.gif"}
                                << QStringList();
        QTest::newRow("banner") << "bannerDialog" << QStringList{"*.png", "*.jpg", "*.jpeg"}
                                << QStringList{"*.png", "*.jpg", "*.jpeg", "*.webp"};
    }
    void dialogsOfferWhatDecodes()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, needed);
        QFETCH(QStringList, allowed);
        start();
        openOwnProfile();
        QObject *chooser = find(QStringLiteral("profilePage"))->findChild<QObject *>(dialog);
        QVERIFY(chooser);
        const QStringList filters = chooser->property("nameFilters").toStringList();
        QCOMPARE(filters.size(), 1);
        static const QRegularExpression inside(QStringLiteral("\\((.*)\\)"));
        const QStringList patterns =
            inside.match(filters.first()).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        for (const QString &pattern : patterns) {
            QVERIFY2(pattern.startsWith(QLatin1String("*.")) && readable.contains(pattern.mid(2).toLatin1()),
                     qPrintable(pattern + QStringLiteral(" is offered but nothing reads it")));
            QVERIFY2(allowed.isEmpty() || allowed.contains(pattern), qPrintable(pattern));
        }
        for (const QString &pattern : needed)
            QVERIFY2(patterns.contains(pattern), qPrintable(pattern));
    }

    void uploadedPictureShows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("afterRestart"); // a fault of the picture's address; none: it answers
        QTest::addColumn<QStringList>("drawnIn");
        const QStringList avatars{QStringLiteral("avatarPicture"), QStringLiteral("userAvatarImage")};
        QTest::newRow("avatar") << "avatar" << QJsonObject() << avatars;
        QTest::newRow("banner") << "banner" << QJsonObject() << QStringList{QStringLiteral("bannerPicture")};
        QTest::newRow("avatar, service unreachable after the restart")
            << "avatar" << QJsonObject{{"pathPrefix", "/media/user/"}, {"drop", true}} << avatars;
        QTest::newRow("avatar, service failing after the restart")
            << "avatar" << QJsonObject{{"pathPrefix", "/media/user/"}, {"status", 503}} << avatars;
    }
    void uploadedPictureShows()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, afterRestart);
        QFETCH(QStringList, drawnIn);
        // JPEG moves a colour a little; PNG keeps it.
        const int tolerance = kind == QLatin1String("avatar") ? 6 : 24;
        start();
        openOwnProfile();
        for (const QString &name : drawnIn)
            QVERIFY2(!near(drawn(name), kUploaded, 60), qPrintable(name));

        const QString file = pictureFile(kind);
        QVERIFY(!file.isEmpty());
        QSignalSpy finished(controller(), SIGNAL(uploadFinished(bool, QString)));
        QMetaObject::invokeMethod(controller(), "upload", Q_ARG(QString, kind),
                                  Q_ARG(QUrl, QUrl::fromLocalFile(file)));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QVERIFY(finished.first().at(0).toBool());
        // At once, wherever it shows.
        for (const QString &name : drawnIn)
            QTRY_VERIFY2_WITH_TIMEOUT(near(drawn(name), kUploaded, tolerance),
                                      qPrintable(name + QLatin1Char(' ') + drawn(name).name()), 10000);
        QVERIFY(!vokarin::test::saveArtifact(m_window, QStringLiteral("profile-new-") + kind).isEmpty());

        // A later start over the same data folder asks the service whether
        // the picture changed; unchanged, it sends nothing again. Qt Quick
        // keeps the pictures the closed window drew in the process's memory,
        // which a new process would not have.
        m_app.reset();
        QQuickWindow().releaseResources();
        m_standin.control("DELETE", QStringLiteral("log"));
        if (!afterRestart.isEmpty())
            m_standin.control("POST", QStringLiteral("faults"), afterRestart);
        start();
        openOwnProfile();
        for (const QString &name : drawnIn)
            QVERIFY2(near(drawn(name), kUploaded, tolerance), qPrintable(name));
        const QJsonArray asked =
            m_standin.log(kind == QLatin1String("avatar") ? QStringLiteral("/media/user/demo/")
                                                          : QStringLiteral("/media/userbanner/demo"));
        QVERIFY(!asked.isEmpty());
        if (afterRestart.isEmpty())
            for (const QJsonValue &request : asked)
                QCOMPARE(request[QStringLiteral("status")].toInt(), 304);
    }
};

QTEST_MAIN(TestProfilePictures)
#include "tst_profilepictures.moc"
