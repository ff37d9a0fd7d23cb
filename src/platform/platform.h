#pragma once

#include <QString>
#include <QStringList>

// The few facts that differ between operating systems; one small file per OS.
namespace vokarin::platform {

/// "windows", "linux" or "macos", as the interface reads it.
QString osType();

/// Where this user's running copy listens for later starts.
QString instanceServerName(const QString &appId);

/// Gives every large allocation pages of its own, returned to the system
/// when it is freed. glibc does so by default only until the first such
/// block is freed, then serves larger and larger ones from the heap, where
/// the small blocks between them keep the freed space from going back: the
/// player then grew by about 2 MB with each switch of source.
void keepLargeBlocksApart();

/// Lets all threads share two heaps. glibc otherwise gives threads up to
/// eight heaps a core, and each keeps what its threads freed: every player
/// leaves its threads' freed memory behind, and the process held 60-90 MiB
/// freed beside 28 MiB in use after fifty episodes. Call it first thing in
/// `main`: glibc fixes the number once it has made a ninth heap.
void shareFewHeaps();

/// Gives the heaps' freed memory back to the system, where the allocator
/// keeps it otherwise: once a player is gone. Takes 10-20 ms; call it off
/// the interface thread.
void returnFreedMemory();

/// Whether a GPU driver is at hand to draw windows. Without one, OpenGL runs
/// on a rasteriser on the CPU.
bool hasGpuDriver();

/// The file names libmpv goes by here, most likely first.
QStringList mpvLibraryNames();

} // namespace vokarin::platform
