#pragma once

#include "services/preferences/preferences.h"
#include "ui/playback/mpvitem.h"
#include "ui/playback/pictureinpicture.h"
#include "ui/playback/playbackengine.h"

#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace vokarin::test {

/// The harness screen with everything the engine needs, all real:
/// preferences in a throw-away file, a network manager, and the QML window
/// with the video item and picture-in-picture.
class PlaybackHarness {
public:
    PlaybackHarness();

    [[nodiscard]] bool loaded() const { return m_window != nullptr; }
    [[nodiscard]] QString loadError() const { return m_loadError; }

    QSettings &settings() { return *m_settings; }
    PlaybackEngine &engine() { return *m_engine; }
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] MpvItem *video() const { return m_video; }
    [[nodiscard]] PictureInPicture *pip() const { return m_pip; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<Preferences> m_preferences;
    QNetworkAccessManager m_network;
    std::unique_ptr<PlaybackEngine> m_engine;
    QQmlApplicationEngine m_qml;
    QString m_loadError;
    QQuickWindow *m_window = nullptr;
    MpvItem *m_video = nullptr;
    PictureInPicture *m_pip = nullptr;
};

/// Whether `image` shows the test pattern in `area`: enough strongly coloured
/// samples, which neither black nor a grey or garbled frame has.
[[nodiscard]] bool showsPicture(const QImage &image, QRect area = {});

} // namespace vokarin::test
