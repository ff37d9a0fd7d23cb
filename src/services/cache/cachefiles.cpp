#include "services/cache/cachefiles.h"

#include "platform/hostpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace vokarin {

namespace {

const QString notFound = QStringLiteral("Файл не найден");
const QString noDataFolder = QStringLiteral("Не удалось получить путь к AppData");
const QString noCacheFolder = QStringLiteral("Не удалось создать папку cache");
const QString outsideCacheFolder = QStringLiteral("Имя файла ведёт за пределы папки cache");
const QByteArray byteOrderMark = QByteArrayLiteral("\xef\xbb\xbf");

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

QString applicationDataFolder(const QString &appId)
{
    const QString roaming = hostpaths::roamingDataFolder();
    if (roaming.isEmpty())
        return {};
    return QDir(roaming).filePath(appId);
}

std::optional<QString> cacheRelativeName(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading "/" is a root (or a UNC share); "C:" is a drive, absolute or
    // relative to that drive's current folder: neither is inside the cache.
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return std::nullopt;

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
    // Nothing left names the cache folder itself, which is no file; and a
    // drive may not come back once ".." has climbed over what stood before it
    // ("a/../C:x").
    if (kept.isEmpty() || (kept.first().size() >= 2 && kept.first().at(1) == QLatin1Char(':')))
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

CachePath cache_file_path(const QString &dataFolder, const QString &fileName)
{
    if (dataFolder.isEmpty())
        return {{}, noDataFolder};
    // Checked before anything is created: a refused name touches nothing.
    const std::optional<QString> relative = cacheRelativeName(fileName);
    if (!relative)
        return {{}, outsideCacheFolder};
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("cache"));
    if (!QDir().mkpath(folder))
        return {{}, noCacheFolder};
    return {folder + QLatin1Char('/') + *relative, {}};
}

ReadResult read_json(const QString &dataFolder, const QString &fileName)
{
    const CachePath target = cache_file_path(dataFolder, fileName);
    if (!target.ok())
        return ReadResult::failure(target.error);
    if (!QFileInfo::exists(target.path))
        return ReadResult::failure(notFound);

    QFile file(target.path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::failure(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadResult::failure(file.errorString());

    // Checked in place: the text is handed on as the bytes it is stored in.
    if (!bytes.isValidUtf8())
        return ReadResult::failure(QStringLiteral("the file is not valid UTF-8 text"));
    if (bytes.startsWith(byteOrderMark))
        bytes.remove(0, byteOrderMark.size());
    return ReadResult::success(std::move(bytes));
}

WriteResult write_json(const QString &dataFolder, const QString &fileName, QByteArrayView bytes)
{
    const CachePath target = cache_file_path(dataFolder, fileName);
    if (!target.ok())
        return WriteResult::failure(target.error);

    std::error_code ec;
    std::filesystem::create_directories(fsPath(QFileInfo(target.path).absolutePath()), ec);
    if (ec)
        return WriteResult::failure(QString::fromStdString(ec.message()));

    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::failure(file.errorString());
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return WriteResult::failure(error);
    }
    if (!file.commit())
        return WriteResult::failure(file.errorString());
    return WriteResult::success({});
}

void CacheFiles::finishJobs()
{
    for (auto &[name, worker] : m_fileWorkers)
        worker->waitForDone();
}

SerialWorker &CacheFiles::workerFor(const QString &fileName)
{
    // Names that mean the same file share its worker. Refused names touch no
    // disk; they share one worker of their own.
    const QString key = cacheRelativeName(fileName).value_or(QString());
    std::unique_ptr<SerialWorker> &worker = m_fileWorkers[key];
    if (!worker)
        worker = std::make_unique<SerialWorker>();
    return *worker;
}

QCoro::Task<ReadResult> CacheFiles::read(QString name)
{
    auto job = [](const CacheFile &file) { return file.read(); };
    co_return co_await run(std::move(name), std::move(job));
}

QCoro::Task<WriteResult> CacheFiles::write(QString name, QByteArray bytes)
{
    // The bytes can be large: their last reference ends on the worker.
    auto job = [bytes = std::move(bytes)](const CacheFile &file) mutable {
        WriteResult written = file.write(bytes);
        bytes = QByteArray();
        return written;
    };
    co_return co_await run(std::move(name), std::move(job));
}

} // namespace vokarin
