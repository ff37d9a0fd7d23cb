#include "platform/fontconfiguration.h"

namespace vokarin::platform {

// Windows reads its fonts' list when asked for it; nothing to start early.
FontConfigurationReader::FontConfigurationReader() = default;

FontConfigurationReader::~FontConfigurationReader() = default;

void FontConfigurationReader::wait() {}

} // namespace vokarin::platform
