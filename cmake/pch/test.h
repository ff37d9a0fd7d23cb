// Headers nearly every test includes, compiled once per build.
#pragma once

#include "library.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
