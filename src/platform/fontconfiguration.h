#pragma once

#include <thread>

namespace vokarin::platform {

/// Reads the system's font configuration on a thread of its own while the
/// rest of the start goes on, so that the first use of a font finds it read.
/// Outside Windows and macOS that is fontconfig's: some fifty files, 2-3 ms
/// of a start that the connection to the display can hide. Where fonts need no such reading
/// (Windows, macOS) it does nothing.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    /// Waits for the reading.
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader &) = delete;
    FontConfigurationReader &operator=(const FontConfigurationReader &) = delete;

    /// Returns once the configuration is read.
    void wait();

private:
    std::thread m_thread;
};

} // namespace vokarin::platform
