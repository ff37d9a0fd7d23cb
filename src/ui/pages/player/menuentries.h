#pragma once

#include <QAbstractListModel>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// One entry of a page of the settings menu.
struct MenuEntry {
    enum class Kind { Back, Page, Speed, Quality, Episode, Translation };

    Kind kind = Kind::Page;
    /// What choosing it gives: the page to go to, the speed, or the record
    /// (source, episode, translation) to make current.
    QJsonValue value;
    QString label;
    /// The second line: the season, or "Субтитры" / "Озвучка".
    QString detail;
    QString glyph;
    /// A source's tags, drawn as chips.
    QStringList tags;
    /// "4K" and "1080p".
    QStringList marks;
    /// A web address, or empty for the placeholder.
    QString picture;
    /// Place in the episode list, from 1.
    int place = 0;
    bool marked = false;

    bool operator==(const MenuEntry &) const = default;
};

/// The entries of the open page. A change that keeps the same entries (a
/// mark arriving, "Выбрано" moving) updates rows in place, so that a long
/// list keeps its scroll position and its drawn rows.
class MenuEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        LabelRole,
        DetailRole,
        GlyphRole,
        TagsRole,
        MarksRole,
        PictureRole,
        PlaceRole,
        MarkedRole
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void replace(QList<MenuEntry> entries);
    [[nodiscard]] const QList<MenuEntry> &entries() const { return m_entries; }

private:
    QList<MenuEntry> m_entries;
};

} // namespace vokarin
