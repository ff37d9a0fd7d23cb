/*
 * Builds the test window on a real engine and judges from a grabbed image whether video is drawn.
 * The constructor sets up import path, warning capture and initial properties before loading the
 * QML, then looks up the items by object name. It stops early if no window appears, leaving the
 * window pointer null, which is what loaded() reports.
 */
#include "playbackharness.h"

#include "ui/playback/scenerenderer.h"

#include <QImage>
#include <QSet>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Vokarin_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)

namespace vokarin::test {

PlaybackHarness::PlaybackHarness()
    : m_settings(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("preferences.ini")),
                                             QSettings::IniFormat))
    , m_preferences(std::make_unique<Preferences>(*m_settings))
    , m_engine(std::make_unique<PlaybackEngine>(*m_preferences, m_network))
{
    // As the client does before its window loads; the first harness of a
    // process chooses, later ones find the choice made.
    setVideoPath();
    m_qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Connected before load() so that errors raised while loading are collected for loadError().
    QObject::connect(&m_qml, &QQmlApplicationEngine::warnings, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &w : warnings)
            m_loadError += w.toString() + QLatin1Char('\n');
    });
    m_qml.setInitialProperties({{QStringLiteral("engine"), QVariant::fromValue(m_engine.get())}});
    m_qml.load(QUrl(QStringLiteral("qrc:/harness/PlaybackHarness.qml")));
    if (m_qml.rootObjects().isEmpty())
        return;
    m_window = qobject_cast<QQuickWindow *>(m_qml.rootObjects().first());
    if (!m_window)
        return;
    m_video = m_window->findChild<MpvItem *>(QStringLiteral("video"));
    m_pip = m_window->findChild<PictureInPicture *>(QStringLiteral("pip"));
}

bool showsPicture(const QImage &image, QRect area)
{
    if (image.isNull())
        return false;
    if (area.isEmpty())
        area = image.rect();
    // An area wholly outside the image becomes empty, so every sample hits one pixel and the
    // answer is false.
    area = area.intersected(image.rect());
    int coloured = 0;
    QSet<QRgb> colours;
    for (int gy = 1; gy < 16; ++gy) {
        for (int gx = 1; gx < 16; ++gx) {
            // Samples at 1/16 to 15/16 of each side, 225 in all, keep off the edges.
            const QColor c =
                image.pixelColor(area.x() + area.width() * gx / 16, area.y() + area.height() * gy / 16);
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (spread > 80) {
                ++coloured;
                // Four steps per channel merge near shades: 200,10,10 becomes 3,0,0.
                colours.insert(qRgb(c.red() / 64, c.green() / 64, c.blue() / 64));
            }
        }
    }
    // The pattern has bars of several saturated colours across the frame.
    return coloured >= 20 && colours.size() >= 3;
}

} // namespace vokarin::test
