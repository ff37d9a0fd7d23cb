/*
 * Serves a menu's entries to its views as a flat list model. replace() takes the whole new list
 * and compares it with the one held: if the same choices stand in the same order, only the rows
 * that differ are updated, otherwise the model is reset. data() builds the kind's name and the
 * marks' colours at each read, so the entries hold neither.
 */
#include "ui/pages/player/menuentries.h"

#include <QVariantMap>

#include <algorithm>

namespace vokarin {

namespace {

QString kindName(MenuEntry::Kind kind)
{
    switch (kind) {
    case MenuEntry::Kind::Back:
        return QStringLiteral("back");
    case MenuEntry::Kind::Page:
        return QStringLiteral("page");
    case MenuEntry::Kind::Speed:
        return QStringLiteral("speed");
    case MenuEntry::Kind::Quality:
        return QStringLiteral("quality");
    case MenuEntry::Kind::Episode:
        return QStringLiteral("episode");
    case MenuEntry::Kind::Translation:
        return QStringLiteral("translation");
    }
    // A kind without a case above reads as a null string.
    return {};
}

QVariantList marksOf(const QStringList &marks)
{
    QVariantList list;
    for (const QString &mark : marks) {
        const QString colour =
            mark == QLatin1String("4K") ? QStringLiteral("#e80031") : QStringLiteral("#05ad61");
        list.append(QVariantMap{{QStringLiteral("text"), mark}, {QStringLiteral("colour"), colour}});
    }
    return list;
}

// The same entry when it stands for the same choice.
bool sameEntry(const MenuEntry &a, const MenuEntry &b)
{
    // Label, detail, tags, marks and the like are left out, so a change in those alone keeps the
    // row.
    return a.kind == b.kind && a.value == b.value && a.place == b.place;
}

} // namespace

int MenuEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MenuEntries::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MenuEntry &entry = m_entries.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(entry.kind);
    case LabelRole:
        return entry.label;
    case DetailRole:
        return entry.detail;
    case GlyphRole:
        return entry.glyph;
    case TagsRole:
        return entry.tags;
    case MarksRole:
        return marksOf(entry.marks);
    case PictureRole:
        return entry.picture;
    case PlaceRole:
        return entry.place;
    case MarkedRole:
        return entry.marked;
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuEntries::roleNames() const
{
    return {{KindRole, "kind"},       {LabelRole, "label"}, {DetailRole, "detail"},
            {GlyphRole, "glyph"},     {TagsRole, "tags"},   {MarksRole, "marks"},
            {PictureRole, "picture"}, {PlaceRole, "place"}, {MarkedRole, "marked"}};
}

void MenuEntries::replace(QList<MenuEntry> entries)
{
    const bool sameRows = entries.size() == m_entries.size() &&
                          std::equal(entries.cbegin(), entries.cend(), m_entries.cbegin(), sameEntry);
    if (!sameRows) {
        // Going from 3 entries to 4 ends here even when the first 3 match. Views rebuild their
        // rows after a reset.
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < entries.size(); ++row) {
        if (entries[row] == m_entries[row])
            continue;
        // Moving out of `entries` is fine here: the size and this row's comparison are done, and
        // no row is visited twice.
        m_entries[row] = std::move(entries[row]);
        const QModelIndex at = index(int(row));
        // Without a list of roles, views take every role of the row as changed.
        Q_EMIT dataChanged(at, at);
    }
}

} // namespace vokarin
