#pragma once

#include "ui/pages/profile/pictureupload.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QThreadPool;

namespace vokarin {

class SocialService;
class Store;

/// The label of the friend-state button for a friend status; empty for a
/// status outside the four the service answers.
[[nodiscard]] QString friendButtonLabel(const QString &status);

/// The page "profile": one user (`username` of the page parameters) with
/// banner, avatar, what the user is doing and the level; on anyone else's
/// profile the friend-state button, on the own one the banner and avatar
/// uploads. Lives as long as one showing of the page; what it started
/// (a request, an upload) finishes without it.
class ProfileController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application's controllers")
    /// The shown user as the service sent it; null until one is known.
    Q_PROPERTY(QJsonValue user READ user NOTIFY userChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString level READ level NOTIFY userChanged)
    /// The signed-in user's own profile.
    Q_PROPERTY(bool own READ own NOTIFY ownChanged)
    Q_PROPERTY(QUrl banner READ banner NOTIFY userChanged)
    Q_PROPERTY(QUrl avatar READ avatar NOTIFY userChanged)
    /// What the user is doing right now; empty when nothing is known.
    Q_PROPERTY(QString presence READ presence NOTIFY presenceChanged)

    Q_PROPERTY(bool friendButtonShown READ friendButtonShown NOTIFY friendButtonChanged)
    Q_PROPERTY(bool friendBusy READ friendBusy NOTIFY friendButtonChanged)
    Q_PROPERTY(QString friendStatus READ friendStatus NOTIFY friendButtonChanged)
    Q_PROPERTY(QString friendLabel READ friendLabel NOTIFY friendButtonChanged)

    /// What the last upload came to: "{Аватар|Баннер} будет обновлен в
    /// скором времени", "Произошла ошибка" (the service refused it) or "Не
    /// удалось открыть изображение" (nothing was sent); empty before.
    Q_PROPERTY(QString uploadMessage READ uploadMessage NOTIFY uploadChanged)
    /// The picture the last successful upload sent, as a data address.
    Q_PROPERTY(QString uploadPreview READ uploadPreview NOTIFY uploadChanged)
    /// How many chosen pictures are still being read or sent.
    Q_PROPERTY(int uploading READ uploading NOTIFY uploadingChanged)
    /// The file dialogs' filters: the picture formats this program reads.
    Q_PROPERTY(QStringList avatarFilters READ avatarFilters CONSTANT)
    Q_PROPERTY(QStringList bannerFilters READ bannerFilters CONSTANT)

public:
    /// All of them outlive this object and everything it starts; `pictures`
    /// decodes the chosen pictures.
    ProfileController(Store &store, SocialService &social, QThreadPool &pictures, QUrl mediaBase,
                      QObject *parent = nullptr);

    [[nodiscard]] QJsonValue user() const { return m_user; }
    [[nodiscard]] bool hasUser() const { return m_user.isObject(); }
    [[nodiscard]] QString username() const;
    [[nodiscard]] QString level() const;
    [[nodiscard]] bool own() const { return m_own; }
    [[nodiscard]] QUrl banner() const;
    [[nodiscard]] QUrl avatar() const;
    [[nodiscard]] QString presence() const { return m_presenceLine; }

    [[nodiscard]] bool friendButtonShown() const { return m_friendShown; }
    [[nodiscard]] bool friendBusy() const { return m_friendBusy; }
    [[nodiscard]] QString friendStatus() const { return m_friendStatus; }
    [[nodiscard]] QString friendLabel() const { return friendButtonLabel(m_friendStatus); }

    [[nodiscard]] QString uploadMessage() const { return m_uploadMessage; }
    [[nodiscard]] QString uploadPreview() const { return m_uploadPreview; }
    [[nodiscard]] int uploading() const { return m_uploading; }
    [[nodiscard]] static QStringList avatarFilters() { return pictureFilters(QStringLiteral("avatar")); }
    [[nodiscard]] static QStringList bannerFilters() { return pictureFilters(QStringLiteral("banner")); }

    /// Called each time the page is shown.
    Q_INVOKABLE void show();
    Q_INVOKABLE void pressFriendButton();
    /// Uploads the picture at `file` (a local file address, or a plain path)
    /// as the "avatar" or the "banner"; only on the own profile.
    Q_INVOKABLE void upload(const QString &kind, const QUrl &file);
    void uploadPath(const QString &kind, const QString &path);

Q_SIGNALS:
    void userChanged();
    void ownChanged();
    void presenceChanged();
    void friendButtonChanged();
    void uploadChanged();
    void uploadingChanged();
    /// An upload ended: sent or not, with the reason when not (tests and
    /// the console).
    void uploadFinished(bool sent, const QString &error);

private:
    static QCoro::Task<void> findUser(QPointer<ProfileController> self, SocialService &social, QString key,
                                      quint64 ask);
    static QCoro::Task<void> fetchPresence(QPointer<ProfileController> self, SocialService &social,
                                           QString username, quint64 ask);
    static QCoro::Task<void> fetchStatus(QPointer<ProfileController> self, SocialService &social,
                                         QString username, quint64 ask);
    static QCoro::Task<void> sendFriendRequest(QPointer<ProfileController> self, SocialService &social,
                                               QString username, QString status, quint64 ask);
    static QCoro::Task<void> sendPicture(QPointer<ProfileController> self, SocialService &social,
                                         Store &store, QThreadPool &pool, QString kind, QString path);

    /// The shown user again, from the page parameters and the store.
    void refind();
    /// Back to no user, as a showing starts.
    void forget();
    void setUser(const QJsonValue &user);
    void updateOwn();
    void updateFriendButton();
    void setFriendBusy(bool on);
    void onPresence(const std::optional<QJsonArray> &records, quint64 ask);
    void onUploadDone(const QString &kind, const PreparedPicture &picture, bool sent);

    Store &m_store;
    SocialService &m_social;
    QThreadPool &m_pictures;
    const QUrl m_mediaBase;

    QString m_key;
    QJsonValue m_user;
    bool m_own = false;
    /// Answers for an earlier showing or key are dropped.
    quint64 m_ask = 0;
    bool m_presenceArrived = false;
    QString m_presenceLine;

    bool m_friendShown = false;
    bool m_friendBusy = false;
    QString m_friendStatus = QStringLiteral("none");
    /// The user whose status was asked for: a fresh record of the same user
    /// does not ask again.
    QString m_statusFor;

    QString m_uploadMessage;
    QString m_uploadPreview;
    int m_uploading = 0;
};

} // namespace vokarin
