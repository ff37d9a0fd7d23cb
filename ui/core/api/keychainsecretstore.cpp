/*
 * Reads, writes and deletes secrets in the system keychain by wrapping QtKeychain jobs in
 * coroutines with a time limit. Each operation creates a job, subscribes to its end, starts it,
 * awaits the result and then arranges for the job to be freed. Failures come back as a status or
 * as false.
 */
#include "keychainsecretstore.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeychain, "vokarin.core.keychain")

namespace vokarin {

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeLimit)
    : m_service(std::move(service))
    , m_timeLimit(timeLimit)
{
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // The job would otherwise delete itself after finishing, while its error and text are still to
    // be read below.
    job->setAutoDelete(false);
    // Listen before starting: a job may finish before the first await.
    auto finishing = qCoro(job, &QKeychain::Job::finished, m_timeLimit);
    job->start();
    const auto finished = co_await std::move(finishing);
    if (!finished) {
        // The limit has passed but the job is still running, so it cannot be freed here. It gets
        // its self-deletion back and goes away when it does finish.
        job->setAutoDelete(true);
        co_return ReadResult{Status::Unavailable, {}};
    }
    // An error other than a missing entry leaves the result at its default values.
    ReadResult result;
    if (job->error() == QKeychain::NoError)
        result = {Status::Ok, job->textData()};
    else if (job->error() == QKeychain::EntryNotFound)
        result = {Status::NotFound, {}};
    // The coroutine may be resumed from within the job's own finished signal, so deletion has to
    // wait for the event loop.
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    job->setAutoDelete(false);
    // Listen before starting: a job may finish before the first await.
    auto finishing = qCoro(job, &QKeychain::Job::finished, m_timeLimit);
    job->start();
    const auto finished = co_await std::move(finishing);
    if (!finished) {
        job->setAutoDelete(true);
        // False means no confirmation within the limit. The job goes on and may still store the
        // value.
        co_return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok)
        qCWarning(lcKeychain) << "keychain write failed:" << job->error() << job->errorString();
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(false);
    // Listen before starting: a job may finish before the first await.
    auto finishing = qCoro(job, &QKeychain::Job::finished, m_timeLimit);
    job->start();
    const auto finished = co_await std::move(finishing);
    if (!finished) {
        job->setAutoDelete(true);
        co_return false;
    }
    // A missing entry counts as success because the wanted state is already reached, so removing
    // the same key twice answers true both times.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!ok)
        qCWarning(lcKeychain) << "keychain delete failed:" << job->error() << job->errorString();
    job->deleteLater();
    co_return ok;
}

} // namespace vokarin
