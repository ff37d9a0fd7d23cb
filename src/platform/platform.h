#pragma once

#include <QString>

// The few facts that differ between operating systems; one small file per OS.
namespace vokarin::platform {

/// "windows", "linux" or "macos", as the interface reads it.
QString osType();

/// Where this user's running copy listens for later starts.
QString instanceServerName(const QString &appId);

} // namespace vokarin::platform
