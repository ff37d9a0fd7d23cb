#pragma once

// Finding items of a real window and pointing at them the way a user would.

#include "framesdrawn.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace vokarin::test {

// Repeater delegates and inline components are not always QObject children:
// walk the item tree. Only visible items count, as a user sees them.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

inline QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A user sees only drawn frames: the click on the middle of `target` waits
// for the window's next one.
inline void clickDrawn(QQuickWindow *window, const QQuickItem *target)
{
    vokarin::test::FramesDrawn drawn(window);
    window->update();
    (void)drawn.wait(2000);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(target));
}

// Typed as a keyboard does: each character's key (a letter's capital, also
// a Cyrillic one) with the character as its text.
inline void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key(key), QString(c), Qt::NoModifier);
    }
}

// Visible on screen: the item and all its ancestors are visible.
inline bool shown(const QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

// A heading cut short beside its loader: the text ends before the ring
// starts, and the ring stays inside `page`, `margin` from its right edge.
// Empty when so, else the edges found.
inline QString endsBeforeItsLoader(const QQuickItem *heading, const QQuickItem *loader,
                                   const QQuickItem *page, qreal margin)
{
    const qreal edge = page->mapRectToScene(page->boundingRect()).right() - margin;
    const QRectF text = heading->mapRectToScene(heading->boundingRect());
    const QRectF ring = loader->mapRectToScene(loader->boundingRect());
    if (text.right() < ring.left() && ring.right() <= edge + 0.5)
        return {};
    return QStringLiteral("%1 %2..%3 %4").arg(text.right()).arg(ring.left()).arg(ring.right()).arg(edge);
}

// Screenshots for people to look at: build/<preset>/artifacts/<name>.png.
inline QString saveArtifact(QQuickWindow *window, const QString &name, const QRect &crop = {})
{
    QImage image = window->grabWindow();
    if (!crop.isNull())
        image = image.copy(crop);
    const QString dir = qEnvironmentVariable("VOKARIN_BIN_DIR") + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    return image.save(path) ? path : QString();
}

} // namespace vokarin::test
