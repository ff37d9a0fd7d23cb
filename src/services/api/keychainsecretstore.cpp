#include "services/api/keychainsecretstore.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeychain, "vokarin.core.keychain")

namespace vokarin {

namespace {
// Runs the job to its end within the limit; false when it overran. An overrun
// job is left to finish, and delete itself, on its own; a finished one is
// deleted once the caller has read its outcome.
QCoro::Task<bool> finishWithin(QKeychain::Job *job, std::chrono::milliseconds limit)
{
    job->setAutoDelete(false);
    // Listen before starting: a job may finish before the first await.
    auto finishing = qCoro(job, &QKeychain::Job::finished, limit);
    job->start();
    const auto finished = co_await std::move(finishing);
    if (!finished) {
        job->setAutoDelete(true);
        co_return false;
    }
    job->deleteLater();
    co_return true;
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeLimit)
    : m_service(std::move(service))
    , m_timeLimit(timeLimit)
{
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    if (!co_await finishWithin(job, m_timeLimit))
        co_return ReadResult{Status::Unavailable, {}};
    if (job->error() == QKeychain::NoError)
        co_return ReadResult{Status::Ok, job->textData()};
    if (job->error() == QKeychain::EntryNotFound)
        co_return ReadResult{Status::NotFound, {}};
    co_return ReadResult{Status::Unavailable, {}};
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    if (!co_await finishWithin(job, m_timeLimit))
        co_return false;
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcKeychain) << "keychain write failed:" << job->error() << job->errorString();
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    if (!co_await finishWithin(job, m_timeLimit))
        co_return false;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        qCWarning(lcKeychain) << "keychain delete failed:" << job->error() << job->errorString();
        co_return false;
    }
    co_return true;
}

} // namespace vokarin
