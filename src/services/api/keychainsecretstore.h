#pragma once

#include "services/api/secretstore.h"

#include <chrono>

namespace vokarin {

/// Secrets in the OS keychain (Secret Service, Credential Manager, Keychain)
/// under one service name. A job that does not finish within the time limit
/// counts as an unavailable keychain: a locked keyring may otherwise wait on an
/// unlock prompt forever.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service,
                                 std::chrono::milliseconds timeLimit = std::chrono::milliseconds(5000));

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace vokarin
