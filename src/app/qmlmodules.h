#pragma once

// Every QML module of the client is a static plugin: the executable that
// loads the interface (the client, a test of its screens) includes this once.
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Vokarin_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ApiPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_StorePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_ChromePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_LoginPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_UpdatePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_HomePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_AnimePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_FriendsPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_ProfilePlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_Pages_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Vokarin_AppPlugin)
