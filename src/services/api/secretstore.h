#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vokarin {

/// Where secrets live: the OS keychain in the program. Every call settles,
/// also when the keychain never answers.
class SecretStore {
public:
    enum class Status { Ok, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString value;
    };

    virtual ~SecretStore() = default;
    [[nodiscard]] virtual QCoro::Task<ReadResult> read(QString key) = 0;
    /// True when stored.
    [[nodiscard]] virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    [[nodiscard]] virtual QCoro::Task<bool> remove(QString key) = 0;
};

} // namespace vokarin
