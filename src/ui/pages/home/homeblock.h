#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// One block of the home page as the view shows it: its title, whether it
/// waits for the service, and the anime the store holds for it.
///
/// The store holds all four blocks in one list, changed once for each block
/// that arrives; a view bound to that list converted all of it at every
/// change and remade the cards of every block. Each block here changes only
/// when its own anime do.
class HomeBlock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home page's controller")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// The block's anime as the store holds them; empty while it holds none.
    Q_PROPERTY(QJsonArray animes READ animes NOTIFY animesChanged)

public:
    explicit HomeBlock(QString title, QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QJsonArray animes() const { return m_animes; }

    void setLoading(bool on);
    /// Takes this block's anime from the store's list of blocks.
    void follow(const QJsonArray &storeBlocks);

Q_SIGNALS:
    void loadingChanged();
    void animesChanged();

private:
    const QString m_title;
    bool m_loading = false;
    QJsonArray m_animes;
};

} // namespace vokarin
