/*
 * Passes mpv's redraw requests from whichever thread they arrive on to the item's own thread.
 */
#include "ui/playback/mpvrenderlink.h"

namespace vokarin {

void MpvRenderLink::onMpvUpdate(void *data)
{
    auto *link = static_cast<MpvRenderLink *>(data);
    std::lock_guard lock(link->mutex);
    if (link->item)
        QMetaObject::invokeMethod(link->item, "update", Qt::QueuedConnection);
}

} // namespace vokarin
