#pragma once

#include "services/api/secretstore.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vokarin {

/// The session's cookies: name, value and the instant the cookie runs out. The
/// values are secrets and live only in the OS keychain; a small index file
/// beside the user's data holds the names and expiry instants. When the
/// keychain is unavailable the cookies live in memory for this run only.
class CookieStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
public:
    CookieStore(QString indexPath, SecretStore &secrets, QObject *parent = nullptr);
    ~CookieStore() override;

    /// Restores the cookies of the last run; call once at start.
    QCoro::Task<void> load();
    /// Resolves once `load` has finished.
    QCoro::Task<void> ready();
    [[nodiscard]] bool isReady() const { return m_loaded; }
    /// Resolves once `load` has read the index, which comes well before the
    /// keychain's answer.
    QCoro::Task<void> indexRead();
    /// Whether the index read at start lists the cookie, not run out: its
    /// value may still be missing from the keychain.
    [[nodiscard]] bool listed(const QString &name) const;
    /// Resolves once every change so far is stored (or known not to be).
    QCoro::Task<void> flushed();

    /// The value, or an empty text when the cookie is missing or has run out.
    [[nodiscard]] QString value(const QString &name) const;
    /// Writes a cookie with a lifetime in seconds; an empty value or a
    /// lifetime of 0 or less removes it.
    void set(const QString &name, const QString &value, qint64 maxAgeSeconds);

    [[nodiscard]] bool isPersistent() const { return !m_memoryOnly; }

    /// The one keychain entry holding the values, as JSON name → value.
    static inline const QString secretKey = QStringLiteral("session-cookies");

Q_SIGNALS:
    void indexLoaded();
    void loaded();
    void persisted();

private:
    struct Cookie {
        QString value;
        QDateTime expires;
    };

    QCoro::Task<void> persist();
    void fallBackToMemory(const char *why);

    QString m_indexPath;
    SecretStore &m_secrets;
    QHash<QString, Cookie> m_cookies;
    QHash<QString, QDateTime> m_listed; // the index read at start
    QSet<QString> m_changedWhileLoading;
    bool m_indexRead = false;
    bool m_loaded = false;
    bool m_memoryOnly = false;
    bool m_persisting = false;
    bool m_dirty = false;
    // Cleared on destruction: a store work that outlives the store (a keychain
    // job still running) must not touch it when it resumes.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vokarin
