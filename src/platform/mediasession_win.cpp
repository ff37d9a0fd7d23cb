// Windows' counterpart of MPRIS is the System Media Transport Controls
// (SystemMediaTransportControls, through ISystemMediaTransportControlsInterop
// for a desktop window). Its place is here; until it is written the session
// keeps its state and no request ever comes.

#include "platform/mediasession.h"

#include <utility>

namespace vokarin {

class MediaSession::Backend {};

MediaSession::MediaSession(QString name, QString identity, QString desktopEntry, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_identity(std::move(identity))
    , m_desktopEntry(std::move(desktopEntry))
    , m_backend(std::make_unique<Backend>())
{
}

MediaSession::~MediaSession() = default;

void MediaSession::publish() {}

void MediaSession::withdraw() {}

bool MediaSession::active() const
{
    return false;
}

QString MediaSession::publishedName() const
{
    return {};
}

} // namespace vokarin
