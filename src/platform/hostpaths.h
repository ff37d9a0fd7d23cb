#pragma once

#include <QString>
#include <QStringList>

// Where this operating system keeps what the host commands need; one small
// file per OS.
namespace vokarin::hostpaths {

/// The user's roaming application-data folder; empty when the system has none.
[[nodiscard]] QString roamingDataFolder();

/// Every place the Discord desktop application may listen on, in the order
/// they are tried.
[[nodiscard]] QStringList discordIpcCandidates();

} // namespace vokarin::hostpaths
