/*
 * Reads and writes cache files through the host bridge, with the JSON work done in jobs on the
 * thread pool. Each operation is a coroutine: it awaits the host's answer, moves the text into a
 * job, awaits the job's result and logs failures once it is back. An update does its reading,
 * changing and writing within one turn of m_turns, keyed by file name. Plain reads, writes and
 * inspections take no turn.
 */
#include "localcache.h"

#include "cachejson.h"
#include "hostbridge.h"
#include "storagelog.h"
#include "workers.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcStorage, "vokarin.core")

namespace vokarin {

namespace {

const QString readCommand = QStringLiteral("read_json");
const QString writeCommand = QStringLiteral("write_json");

// Either `value` is set, or `error` says why the text could not be parsed.
struct Parsed {
    std::optional<QJsonValue> value;
    QString error;
};

// Takes the file text out of the host's answer and parses it; both can be
// large, so this runs on the pool and the text is released there too.
Parsed parseAnswer(QJsonValue answer) {
    Parsed parsed;
    const QString text = answer.toString();
    answer = QJsonValue();
    parsed.value = parseCacheJson(text, &parsed.error);
    return parsed;
}

QJsonObject readArgs(const QString &name) {
    return {{QStringLiteral("filename"), name}};
}

// The content travels as text inside the arguments, so the value is serialised right here. That
// can be slow for a large value, which is why callers run this inside a pool job.
QJsonObject writeArgs(const QString &name, const QJsonValue &value) {
    return {{QStringLiteral("filename"), name}, {QStringLiteral("data"), toCacheJson(value)}};
}

void logLoadFailure(const QString &error) {
    qCWarning(lcStorage).noquote() << "Ошибка загрузки:" << error;
}

void logWrite(const CommandResult &answer) {
    if (answer.ok)
        qCInfo(lcStorage).noquote() << "Данные сохранены!";
    else
        qCWarning(lcStorage).noquote() << "Ошибка сохранения:" << answer.error;
}

} // namespace

LocalCache::LocalCache(HostBridge &bridge, QThreadPool &pool)
    : m_bridge(bridge)
    , m_pool(pool) {}

QCoro::Task<std::optional<QJsonValue>> LocalCache::readCacheFile(QString name) {
    QJsonObject args = readArgs(name);
    CommandResult answer = co_await m_bridge.invoke(readCommand, std::move(args));
    // Without an answer there is nothing to parse, so the pool is not used.
    if (!answer.ok) {
        logLoadFailure(answer.error);
        co_return std::nullopt;
    }
    // Closures are named, never temporaries of a co_await expression: g++ 12
    // destroys those twice.
    auto job = [text = std::move(answer.value)] { return parseAnswer(text); };
    QCoro::Task<Parsed> parsing = resultOf(runOn(m_pool, std::move(job)));
    const Parsed parsed = co_await parsing;
    if (!parsed.value)
        logLoadFailure(parsed.error);
    co_return parsed.value;
}

// The job builds the complete command arguments, so the large text is never produced on the
// calling thread.
QCoro::Task<void> LocalCache::writeCacheFile(QString name, QJsonValue value) {
    auto job = [name, value = std::move(value)] { return writeArgs(name, value); };
    QCoro::Task<QJsonObject> serialising = resultOf(runOn(m_pool, std::move(job)));
    QJsonObject args = co_await serialising;
    co_await write(std::move(args));
}

QCoro::Task<void> LocalCache::write(QJsonObject args) {
    logWrite(co_await m_bridge.invoke(writeCommand, std::move(args)));
}

// The step only starts updateNow when its turn comes, so the file is read after earlier updates
// have written. It holds its own copies of name and change, but uses this object by pointer, which
// must therefore live until the turn has ended.
QCoro::Task<void> LocalCache::update(QString name, Change change) {
    FileTurns::Step step = [this, name, change = std::move(change)] { return updateNow(name, change); };
    co_await m_turns.run(name, std::move(step));
}

// To be called only from within a turn. The write is awaited too, so the turn does not end before
// the host has answered it.
QCoro::Task<void> LocalCache::updateNow(QString name, Change change) {
    QJsonObject args = readArgs(name);
    CommandResult answer = co_await m_bridge.invoke(readCommand, std::move(args));
    // A failed read does not end the update: `change` is then called with none and can still
    // supply content, for instance for a file that does not exist yet.
    if (!answer.ok)
        logLoadFailure(answer.error);

    // Carries both results back from the pool: the parse error, logged after the job, and the
    // write arguments, left empty when `change` wants the file untouched.
    struct Prepared {
        QString loadError;
        std::optional<QJsonObject> args;
    };
    auto job = [name, change = std::move(change), ok = answer.ok, text = std::move(answer.value)] {
        Prepared result;
        std::optional<QJsonValue> current;
        if (ok) {
            Parsed parsed = parseAnswer(text);
            current = std::move(parsed.value);
            result.loadError = std::move(parsed.error);
        }
        // `change` runs on a pool thread, so whatever it captured must be usable from there. Its
        // result is serialised in the same job.
        if (const std::optional<QJsonValue> next = change(current))
            result.args = writeArgs(name, *next);
        return result;
    };
    QCoro::Task<Prepared> preparing = resultOf(runOn(m_pool, std::move(job)));
    Prepared prepared = co_await preparing;
    if (!prepared.loadError.isEmpty())
        logLoadFailure(prepared.loadError);
    if (prepared.args)
        co_await write(std::move(*prepared.args)); // its last reference ends on the host's worker
}

// Works like the first half of updateNow, without a turn and without writing. `inspect` is called
// even when reading or parsing failed, with none, so it decides the answer for that case.
QCoro::Task<QJsonValue> LocalCache::inspect(QString name, Inspect inspect) {
    QJsonObject args = readArgs(name);
    CommandResult answer = co_await m_bridge.invoke(readCommand, std::move(args));
    if (!answer.ok)
        logLoadFailure(answer.error);

    struct Found {
        QString loadError;
        QJsonValue value;
    };
    auto job = [inspect = std::move(inspect), ok = answer.ok, text = std::move(answer.value)] {
        Found result;
        std::optional<QJsonValue> content;
        if (ok) {
            Parsed parsed = parseAnswer(text);
            content = std::move(parsed.value);
            result.loadError = std::move(parsed.error);
        }
        // Runs on a pool thread, with the same demands on captures as a change in updateNow.
        result.value = inspect(content);
        return result;
    };
    QCoro::Task<Found> finding = resultOf(runOn(m_pool, std::move(job)));
    const Found found = co_await finding;
    if (!found.loadError.isEmpty())
        logLoadFailure(found.loadError);
    co_return found.value;
}

} // namespace vokarin
