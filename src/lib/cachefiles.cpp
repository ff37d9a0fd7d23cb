/*
 * Maps a file name from the interface to a path under the cache folder, then reads or replaces
 * that file whole. Both read_json and write_json start at cache_file_path, which relies on
 * cacheRelativeName to refuse names that leave the folder. Nothing here parses JSON; the content
 * travels as plain text. No state is kept between calls, so the data folder comes in with each
 * one.
 */
#include "cachefiles.h"

#include "hostpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace vokarin {

namespace {

const QString notFound = QStringLiteral("Файл не найден");
const QString noDataFolder = QStringLiteral("Не удалось получить путь к AppData");
const QString noCacheFolder = QStringLiteral("Не удалось создать папку cache");
const QString outsideCacheFolder = QStringLiteral("Имя файла ведёт за пределы папки cache");

// Goes through UTF-16 so that non-ASCII names do not depend on the system's narrow encoding.
std::filesystem::path fsPath(const QString &path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

QString applicationDataFolder(const QString &appId) {
    const QString roaming = hostpaths::roamingDataFolder();
    if (roaming.isEmpty())
        return {};
    return QDir(roaming).filePath(appId);
}

std::optional<QString> cacheRelativeName(const QString &fileName) {
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading "/" is a root (or a UNC share); "C:" is a drive, absolute or
    // relative to that drive's current folder: neither is inside the cache.
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return std::nullopt;

    // Resolves the name on text alone, so the file need not exist. "a/../b.json" keeps "a", drops
    // it at ".." and ends as "b.json"; "a/../../b.json" meets its second ".." with nothing kept
    // and is refused.
    QStringList kept;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept << part;
    }
    // Nothing left names the cache folder itself, which is no file.
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

CachePath cache_file_path(const QString &dataFolder, const QString &fileName) {
    if (dataFolder.isEmpty())
        return {{}, noDataFolder};
    // Checked before anything is created: a refused name touches nothing.
    const std::optional<QString> relative = cacheRelativeName(fileName);
    if (!relative)
        return {{}, outsideCacheFolder};
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("cache"));
    if (!QDir().mkpath(folder))
        return {{}, noCacheFolder};
    // Only the cache folder itself exists by now; subfolders in the name are left to write_json.
    return {folder + QLatin1Char('/') + *relative, {}};
}

CommandResult read_json(const QString &dataFolder, const QString &fileName) {
    const CachePath target = cache_file_path(dataFolder, fileName);
    if (!target.ok())
        return CommandResult::failure(target.error);
    if (!QFileInfo::exists(target.path))
        return CommandResult::failure(notFound);

    QFile file(target.path);
    if (!file.open(QIODevice::ReadOnly))
        return CommandResult::failure(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns no status, so this check tells a failed read from an empty file.
    if (file.error() != QFileDevice::NoError)
        return CommandResult::failure(file.errorString());

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion runs on assignment to the QString, so hasError() must come
    // after it. Being stateless, the decoder also counts a character cut off at the end as an
    // error.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return CommandResult::failure(QStringLiteral("the file is not valid UTF-8 text"));
    return CommandResult::success(QJsonValue(std::move(text)));
}

CommandResult write_json(const QString &dataFolder, const QString &fileName, const QString &data) {
    const CachePath target = cache_file_path(dataFolder, fileName);
    if (!target.ok())
        return CommandResult::failure(target.error);

    // For "a/b.json" this creates cache/a. The error_code overload reports failure without
    // throwing.
    std::error_code ec;
    std::filesystem::create_directories(fsPath(QFileInfo(target.path).absolutePath()), ec);
    if (ec)
        return CommandResult::failure(QString::fromStdString(ec.message()));

    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly))
        return CommandResult::failure(file.errorString());
    const QByteArray bytes = data.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Copied first, because cancelWriting() sets an error of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return CommandResult::failure(error);
    }
    if (!file.commit())
        return CommandResult::failure(file.errorString());
    return CommandResult::success();
}

} // namespace vokarin
