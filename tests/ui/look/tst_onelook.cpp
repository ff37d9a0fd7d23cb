// Every screen of the client drawn by both renderers, from the same data:
// Qt Quick's software renderer (machines without a GPU driver) and OpenGL.
// Each renderer is a process of its own (a process draws with one), on an X
// display of its own, against a stand-in of its own with the same generated
// data; both go through the screens at once, and the pictures are compared
// tile by tile: corners, shadows, blurs and edges agree within a small
// tolerance.
//
// Left out of the comparison, and why:
// - crisp text: OpenGL draws glyphs from distance fields, the software
//   renderer from hinted outlines, so the same text covers slightly
//   different pixels (text drawn through a blur is compared);
// - how far the player's timeline shows the episode buffered, right of its
//   knob: it depends on how fast each run read the episode.
// Nothing else is: the video is compared too (on a CPU rasteriser mpv
// renders it in software for both). Where the OpenGL path shows the video
// black (seen with some drivers), the player's screens are skipped, saying
// so.
//
// While the home blocks load (the stand-ins answer them late), their four
// loaders must be seen turning on both renderers.
//
// The pictures of both and their difference are kept as artefacts under
// artifacts/look/.

#include "lookcompare.h"
#include "playerfixture.h"
#include "screentour.h"
#include "standinprocess.h"
#include "ui/theme/fonts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>

#include "app/qmlmodules.h"

namespace {

const QString kSoftware = QStringLiteral("software");
const QString kOpenGL = QStringLiteral("opengl");

// The run that draws: --draw <software|opengl> <folder> <service> <anime> <user> <password>.
// Exits 0 when every screen was saved, 1 when the tour failed (error.txt),
// 2 when the renderer could not draw here (unusable.txt).
int drawScreens(int argc, char **argv)
{
    if (argc != 8)
        return 3;
    const QSGRendererInterface::GraphicsApi api =
        qstrcmp(argv[2], "software") == 0 ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL;
    QQuickWindow::setGraphicsApi(api);
    QGuiApplication app(argc, argv);
    // libmpv parses numbers with the C library.
    std::setlocale(LC_NUMERIC, "C");
    vokarin::Fonts::load();
    const QString folder = QString::fromLocal8Bit(argv[3]);
    auto write = [&folder](const QString &name, const QString &text) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    };
    looktest::ScreenTour tour(folder, QString::fromLocal8Bit(argv[4]), api, QByteArray(argv[5]).toDouble(),
                              {QString::fromLocal8Bit(argv[6]), QString::fromLocal8Bit(argv[7])});
    const QString error = tour.run();
    if (!tour.rendererError().isEmpty()) {
        write(QStringLiteral("unusable.txt"), tour.rendererError());
        return 2;
    }
    if (!error.isEmpty()) {
        write(QStringLiteral("error.txt"), error);
        return 1;
    }
    return 0;
}

QList<looktest::LeftOut> leftOutOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<looktest::LeftOut> regions;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll())[QStringLiteral("leftOut")].toArray()) {
        const QJsonArray r = v[QStringLiteral("rect")].toArray();
        // Glyphs reach a pixel or two beyond their item's box.
        regions << looktest::LeftOut{
            v[QStringLiteral("why")].toString(),
            QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()).adjusted(-2, -2, 2, 2)};
    }
    return regions;
}

// The middle of a player screen, where the video shows, is black.
bool dark(const QImage &screen)
{
    const QImage middle =
        screen.copy(screen.width() / 4, screen.height() / 4, screen.width() / 2, screen.height() / 3)
            .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < middle.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(middle.constScanLine(y));
        for (int x = 0; x < middle.width(); ++x)
            if (std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) > 24)
                return false;
    }
    return true;
}

// Where the artefacts of the test runs go (beside saveArtifact's).
QString artefactFolder()
{
    const QString dir = qEnvironmentVariable("VOKARIN_BIN_DIR") + QStringLiteral("/../artifacts/look");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

} // namespace

class TestOneLook : public QObject {
    Q_OBJECT

    standintest::Standin m_standins[2];
    QTemporaryDir m_folders[2];
    // Why a run could not draw, or where its tour stopped.
    QString m_unusable;
    QString m_tourErrors[2];

    QString folder(const QString &renderer) const { return m_folders[renderer == kOpenGL ? 1 : 0].path(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folders[0].isValid() && m_folders[1].isValid());
        // The same generated data (and media) for both.
        const QString started = playertest::startWithMedia(m_standins[0]);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QVERIFY2(playertest::startWithMedia(m_standins[1]).isEmpty(), qPrintable(m_standins[1].output()));
        const QJsonObject status = m_standins[0].control("GET", QStringLiteral("status")).object();
        const QJsonObject demo = status[QStringLiteral("demo")].toObject();
        const double anime = m_standins[0]
                                 .control("GET", QStringLiteral("scenarios"))
                                 .object()[QStringLiteral("showcase")][QStringLiteral("anime")]
                                 .toDouble();
        QVERIFY(anime > 0);

        // The home blocks come late, once: their loaders turn for a while.
        for (standintest::Standin &standin : m_standins)
            QVERIFY(standin
                        .control("POST", QStringLiteral("faults"),
                                 {{"pathPrefix", "/api/anime/filter"}, {"delayMs", 2500}, {"remaining", 4}})
                        .object()
                        .contains(QStringLiteral("id")));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        QProcess runs[2];
        const QString renderers[2] = {kSoftware, kOpenGL};
        for (int i = 0; i < 2; ++i) {
            runs[i].setProcessEnvironment(environment);
            runs[i].setProcessChannelMode(QProcess::MergedChannels);
            runs[i].start(QStringLiteral(OWN_DISPLAY),
                          {QCoreApplication::applicationFilePath(), QStringLiteral("--draw"), renderers[i],
                           m_folders[i].path(), m_standins[i].base(), QString::number(anime),
                           demo[QStringLiteral("username")].toString(),
                           demo[QStringLiteral("password")].toString()});
        }
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(runs[i].waitForFinished(120000),
                     qPrintable(renderers[i] + QStringLiteral(" never ended")));
            const QString output = QString::fromUtf8(runs[i].readAll());
            auto read = [this, i](const char *name) {
                QFile file(m_folders[i].filePath(QLatin1String(name)));
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            };
            if (runs[i].exitCode() == 2)
                m_unusable = renderers[i] + QStringLiteral(" could not draw here: ") + read("unusable.txt");
            else if (runs[i].exitCode() != 0)
                m_tourErrors[i] = renderers[i] + QStringLiteral(": ") + read("error.txt") +
                                  QStringLiteral("\n") + output.right(3000);
        }
    }

    // The four home blocks' loaders are seen turning on both renderers.
    void loadersAreSeen_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("software") << kSoftware;
        QTest::newRow("opengl") << kOpenGL;
    }
    void loadersAreSeen()
    {
        QFETCH(QString, renderer);
        if (!m_unusable.isEmpty())
            QSKIP(qPrintable(m_unusable));
        QFile file(folder(renderer) + QStringLiteral("/home-loading.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(m_tourErrors[renderer == kOpenGL ? 1 : 0]));
        const QJsonObject seen = QJsonDocument::fromJson(file.readAll()).object();
        const QImage picture(folder(renderer) + QStringLiteral("/home-loading.png"));
        QVERIFY(picture.save(artefactFolder() + QStringLiteral("/home-loading-") + renderer +
                             QStringLiteral(".png")));
        QCOMPARE(seen[QStringLiteral("shown")].toInt(), 4);
        QCOMPARE(seen[QStringLiteral("seen")].toInt(), 4);
    }

    void screenLooksTheSame_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"login", "home", "anime", "anime-poster", "search", "library", "friends",
                                   "profile", "settings", "player", "player-menu"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void screenLooksTheSame()
    {
        QFETCH(QString, screen);
        if (!m_unusable.isEmpty())
            QSKIP(qPrintable(m_unusable));
        QImage pictures[2];
        QList<looktest::LeftOut> leftOut;
        for (int i = 0; i < 2; ++i) {
            const QString base = m_folders[i].filePath(screen);
            pictures[i] = QImage(base + QStringLiteral(".png"));
            QVERIFY2(!pictures[i].isNull(), qPrintable(m_tourErrors[i]));
            leftOut += leftOutOf(base + QStringLiteral(".json"));
        }
        QCOMPARE(pictures[1].size(), pictures[0].size());
        if (screen.startsWith(QLatin1String("player")) && dark(pictures[1]) && !dark(pictures[0]))
            QSKIP("the OpenGL path shows the video black on this system's OpenGL driver: its player "
                  "screens cannot be compared here");

        const looktest::Comparison c = looktest::compare(pictures[0], pictures[1], leftOut);
        const QString artefacts = artefactFolder();
        QVERIFY(pictures[0].save(artefacts + QLatin1Char('/') + screen + QStringLiteral("-software.png")));
        QVERIFY(pictures[1].save(artefacts + QLatin1Char('/') + screen + QStringLiteral("-opengl.png")));
        QVERIFY(c.picture.save(artefacts + QLatin1Char('/') + screen + QStringLiteral("-difference.png")));
        QStringList tiles;
        for (const looktest::TileDifference &d : c.differing)
            tiles << QStringLiteral("(%1,%2) %3 px, mean %4")
                         .arg(d.tile.x())
                         .arg(d.tile.y())
                         .arg(d.clearPixels)
                         .arg(d.mean, 0, 'f', 1);
        QVERIFY2(c.differing.isEmpty(),
                 qPrintable(QStringLiteral("%1 tiles differ (see %2/%3-difference.png): %4")
                                .arg(c.differing.size())
                                .arg(artefacts, screen, tiles.mid(0, 12).join(QStringLiteral("; ")))));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--draw") == 0)
        return drawScreens(argc, argv);
    QCoreApplication app(argc, argv);
    TestOneLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onelook.moc"
