#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace vokarin {

/// One running copy per user and application identifier. A later start hands
/// its argument list and working directory to the running copy and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);

    /// Claims the instance. False when another copy runs and has received
    /// `arguments` and `workingDirectory`: this copy must exit now.
    [[nodiscard]] bool claim(const QStringList &arguments, const QString &workingDirectory);

Q_SIGNALS:
    void secondInstance(const QStringList &arguments, const QString &workingDirectory);

private:
    [[nodiscard]] bool handOver(const QStringList &arguments, const QString &workingDirectory) const;
    void onNewConnection();
    /// The lock file that lets copies started together claim one at a time.
    [[nodiscard]] QString lockPath() const;

    QString m_name;
    QLocalServer m_server;
};

} // namespace vokarin
