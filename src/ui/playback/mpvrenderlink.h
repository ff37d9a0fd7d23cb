#pragma once

#include "ui/playback/mpvitem.h"
#include "ui/playback/mpvplayer.h"

#include <QMetaObject>
#include <QtGlobal>

#include <mutex>

namespace vokarin {

/// What the item and its renderers (one per window the item has been in)
/// share. The renderer holds it, and through it mpv, until its render context
/// is freed on the render thread; the item clears `item` when it goes.
struct MpvRenderLink {
    std::mutex mutex;
    MpvItem *item = nullptr;
    MpvHandle handle;
    // mpv takes one render context at a time; a renderer in a new window
    // waits until the old window's renderer has freed its own.
    bool contextInUse = false;
    quint64 generation = 0;

    // Runs `call` on the item's thread, when the item still exists then.
    template<typename F> void postToItem(F call)
    {
        if (item)
            QMetaObject::invokeMethod(
                item, [i = item, call] { call(i); }, Qt::QueuedConnection);
    }

    /// mpv's update callback for a render context, with the link as `data`:
    /// asks the item, when it still exists, to draw again.
    static void onMpvUpdate(void *data);
};

} // namespace vokarin
