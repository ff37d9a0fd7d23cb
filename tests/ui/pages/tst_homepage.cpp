// The home page in a real window under Xvfb against the real stand-in: the
// four blocks from the service and from the cache files, the card grid at
// several widths, the posters from the disk cache, and a card opening the
// anime page.

#include "fonts.h"
#include "pagesfixture.h"
#include "picturenetwork.h"
#include "standinprocess.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Vokarin_BridgePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_CorePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_PagesPlugin)

using standintest::Standin;

namespace {

const QStringList titles{QStringLiteral("Сейчас смотрят"), QStringLiteral("Доступно в 4К"),
                         QStringLiteral("Онгоинги"), QStringLiteral("Лучшее")};

void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (root->objectName() == name)
        out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, out);
}

QList<QQuickItem *> items(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    if (root)
        collect(root, name, out);
    return out;
}

QQuickItem *item(QQuickItem *root, const QString &name)
{
    const auto all = items(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

QJsonValue readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT

    Standin m_standin;
    QTemporaryDir m_data;
    QString m_base;
    std::unique_ptr<pagestest::Services> m_services;
    // Cache writes a page started are not awaited and may still be running
    // when a test restarts; the client's services outlive them, so these do too.
    std::vector<std::unique_ptr<pagestest::Services>> m_previous;
    std::unique_ptr<vokarin::PictureNetworkFactory> m_pictures;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    void start()
    {
        m_engine.reset();
        if (m_services)
            m_previous.push_back(std::move(m_services));
        m_services = std::make_unique<pagestest::Services>(m_data.path(), m_base);
        vokarin::StoreSingleton::setInstance(&m_services->store);
        m_pictures = std::make_unique<vokarin::PictureNetworkFactory>(m_data.path() + QStringLiteral("/pictures"));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->setNetworkAccessManagerFactory(m_pictures.get());
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->setInitialProperties(
            {{QStringLiteral("context"), QVariant::fromValue(&m_services->context)}});
        m_engine->load(QUrl::fromLocalFile(QStringLiteral(PAGES_TEST_DIR "/HomeHarness.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    QQuickItem *block(const QString &title) { return item(m_window->contentItem(), QStringLiteral("homeBlock_") + title); }
    int cards(const QString &title) { return int(items(block(title), QStringLiteral("animeCard")).size()); }
    bool loaderOn(const QString &title) { return item(block(title), QStringLiteral("blockLoader"))->isVisible(); }
    // Every card picture with an address has loaded (some anime have none).
    bool picturesReady()
    {
        const auto images = items(m_window->contentItem(), QStringLiteral("cardImage"));
        if (images.isEmpty())
            return false;
        for (QQuickItem *i : images)
            if (!i->property("source").toUrl().isEmpty() && i->property("status").toInt() != 1) { // Image.Ready
                if (qEnvironmentVariableIsSet("DEBUG_PICTURES"))
                    qWarning() << i->property("source") << i->property("status");
                return false;
            }
        return true;
    }

    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VOKARIN_ARTEFACTS", QStringLiteral(PAGES_ARTEFACTS_DIR));
        QDir().mkpath(dir);
        QVERIFY(m_window->grabWindow().save(dir + QLatin1Char('/') + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.output()));
        vokarin::Fonts::load(); // as the client does, so the screenshots show its fonts
        m_base = m_standin.base();
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_services.reset();
    }

    // The order matters: the second start reads what the first one wrote.
    void firstStartFillsBlocksFromService()
    {
        start();
        const QString cacheDir = m_data.path() + QStringLiteral("/cache/");
        for (const QString &t : titles) {
            QTRY_COMPARE_WITH_TIMEOUT(m_services->store.homePageLists().size(), 4, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(cards(t), 6, 10000); // 1024 px: 3 columns, two rows
            QTRY_VERIFY_WITH_TIMEOUT(!loaderOn(t), 5000);
        }
        QCOMPARE(m_services->store.homePageLists().size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QString file = cacheDir + QStringLiteral("home_%1.json").arg(i);
            QTRY_VERIFY_WITH_TIMEOUT(readJson(file).toArray().size() > 0, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(readJson(cacheDir + QStringLiteral("animes.json")).toArray().size() >= 15, 5000);
        // Exactly the four requests of the table.
        QStringList paths;
        for (const QJsonValue &e : m_standin.log(QStringLiteral("anime/filter")))
            paths << e[QStringLiteral("path")].toString() + QLatin1Char('?') + e[QStringLiteral("query")].toString();
        QCOMPARE(paths.size(), 4);
        // The cached list of block 2 is what the service sent for "uhd=true".
        const QJsonArray uhd = readJson(cacheDir + QStringLiteral("home_1.json")).toArray();
        for (const QJsonValue &a : uhd)
            QVERIFY(a[QStringLiteral("uhd")].toBool());
        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 10000);
        screenshot(QStringLiteral("home-1024.png"));
    }

    void widthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cards");
        QTest::newRow("500") << 500 << 2;
        QTest::newRow("501") << 501 << 4;
        QTest::newRow("1024") << 1024 << 6;
        QTest::newRow("1600") << 1600 << 8;
        QTest::newRow("1920") << 1920 << 10;
    }
    void widthFollowsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(int, cards);
        m_window->resize(width, 900);
        QTRY_COMPARE(this->cards(titles.first()), cards);
        if (width == 1920) {
            QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 10000);
            screenshot(QStringLiteral("home-1920.png"));
        }
    }

    void secondStartWithServiceDownShowsCaches()
    {
        const QJsonArray before = m_services->store.homePageLists();
        m_standin.stop();
        start();
        for (const QString &t : titles) {
            QTRY_COMPARE_WITH_TIMEOUT(cards(t), 6, 10000);
        }
        // The requests fail: the loaders keep turning over the cached cards.
        for (const QString &t : titles)
            QTRY_VERIFY(loaderOn(t));
        // The same cards as the first start, and the posters from the disk cache.
        for (const QJsonValue &b : before) {
            bool found = false;
            for (const QJsonValue &c : m_services->store.homePageLists())
                found |= c == b;
            QVERIFY(found);
        }
        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(), 10000);
    }

    void cardOpensAnimePage()
    {
        QQuickItem *card = item(block(titles.first()), QStringLiteral("animeCard"));
        QVERIFY(card);
        // The first card of the block is the block's first anime in the store.
        QJsonValue anime;
        for (const QJsonValue &b : m_services->store.homePageLists())
            if (b[QStringLiteral("title")].toString() == titles.first())
                anime = b[QStringLiteral("animes")].toArray().first();
        QVERIFY(anime[QStringLiteral("id")].toDouble() > 0);
        m_services->store.setCurrentAnime(QJsonObject{{QStringLiteral("id"), 1}});
        QQuickItem *text = item(card, QStringLiteral("cardText"));
        const QPointF centre = text->mapToScene(QPointF(text->width() / 2, text->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE(m_services->store.currentPageLoading(), QStringLiteral("anime"));
        QVERIFY(m_services->store.currentAnime().isNull());
        QCOMPARE(m_services->store.pageProps().toObject(),
                 (QJsonObject{{QStringLiteral("id"), anime[QStringLiteral("id")].toDouble()}}));
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
