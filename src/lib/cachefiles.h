#pragma once

#include "commanddispatcher.h"

#include <QString>

#include <optional>

// The cache files behind the host commands `read_json` and `write_json`. These
// functions do their disk work where they are called: the commands run them
// on a worker (see FileCommands).
namespace vokarin {

/// The application's per-user data folder: the roaming data folder joined
/// with the application identifier; empty when the system has none.
[[nodiscard]] QString applicationDataFolder(const QString &appId);

/// A file name as the interface passes it, cleaned to a path relative to the
/// cache folder ("a/./b.json" → "a/b.json"); none when it is absolute or
/// leads outside the cache folder. Both "/" and "\" separate folders, so a name
/// means the same file on every system.
[[nodiscard]] std::optional<QString> cacheRelativeName(const QString &fileName);

struct CachePath {
    QString path;
    QString error; ///< empty when `path` is usable

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

/// The file's path inside `dataFolder`/cache; creates the cache folder.
[[nodiscard]] CachePath cache_file_path(const QString &dataFolder, const QString &fileName);

/// The whole file as text.
[[nodiscard]] CommandResult read_json(const QString &dataFolder, const QString &fileName);

/// Replaces the file with exactly the UTF-8 bytes of `data`. The new content
/// is written beside the file and renamed over it, so that a crash or power
/// loss leaves either the old file or the new one.
[[nodiscard]] CommandResult write_json(const QString &dataFolder, const QString &fileName,
                                       const QString &data);

} // namespace vokarin
