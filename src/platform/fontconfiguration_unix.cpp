#include "platform/fontconfiguration.h"

#include <QtGlobal>

#if !defined(Q_OS_MACOS)
#include <fontconfig/fontconfig.h>
#endif

namespace vokarin::platform {

FontConfigurationReader::FontConfigurationReader()
{
#if !defined(Q_OS_MACOS)
    // Qt's font database starts with the same call; fontconfig makes its
    // configuration once, whichever thread asks first.
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontConfigurationReader::~FontConfigurationReader()
{
    wait();
}

void FontConfigurationReader::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vokarin::platform
