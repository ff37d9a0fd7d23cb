#include "keychainsecretstore.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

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
    job->setAutoDelete(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, m_timeLimit);
    if (!finished) {
        job->setAutoDelete(true);
        co_return ReadResult{Status::Unavailable, {}};
    }
    ReadResult result;
    if (job->error() == QKeychain::NoError)
        result = {Status::Ok, job->textData()};
    else if (job->error() == QKeychain::EntryNotFound)
        result = {Status::NotFound, {}};
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    job->setAutoDelete(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, m_timeLimit);
    if (!finished) {
        job->setAutoDelete(true);
        co_return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, m_timeLimit);
    if (!finished) {
        job->setAutoDelete(true);
        co_return false;
    }
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    job->deleteLater();
    co_return ok;
}

} // namespace vokarin
