// Windows keeps the display on for a thread that calls
// SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED) and lets it go
// with SetThreadExecutionState(ES_CONTINUOUS). Its place is here; until it is
// written the screen follows the system's own settings.

#include "platform/screensaverinhibitor.h"

namespace vokarin {

class ScreenSaverInhibitor::Backend {};

ScreenSaverInhibitor::ScreenSaverInhibitor(QString, QString, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() = default;

void ScreenSaverInhibitor::setInhibited(bool on)
{
    m_wanted = on;
}

} // namespace vokarin
