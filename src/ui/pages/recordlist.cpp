/*
 * Keeps a list model in step with newly delivered records by pairing old and new rows through
 * `keyOf`, so that rows still present are moved and patched instead of rebuilt. Both `replace`
 * overloads end in the one that takes rows: it first removes what is gone, then walks the new
 * order, moving, updating or inserting. Each structural edit of `m_rows` sits between its begin
 * and end call, which attached views need to follow it. Role numbers in `roleNames`, `data` and
 * `update` all come from a name's position in `m_roles`.
 */
#include "ui/pages/recordlist.h"

#include <QVariant>

#include <utility>

namespace vokarin {

namespace {

constexpr int recordRoleId = Qt::UserRole + 1;

} // namespace

QJsonValue RecordList::idOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("id"));
}

RecordList::RecordList(const QString &recordRole, const QStringList &shownRoles, Key key, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(QStringList{recordRole} + shownRoles)
    , m_key(key)
{
}

int RecordList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == recordRoleId)
        return QVariant::fromValue(row.record);
    // The record's role is 257, so the first shown value is 258. With two shown roles, 259 gives 2
    // and is answered, while 260 gives 3 and falls outside.
    const qsizetype shown = role - recordRoleId;
    if (shown < 1 || shown >= m_roles.size())
        return {};
    return row.shown.value(m_roles.at(shown));
}

QHash<int, QByteArray> RecordList::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(recordRoleId + int(i), m_roles.at(i).toUtf8());
    return names;
}

QJsonValue RecordList::keyOf(const QJsonObject &record) const
{
    const QJsonValue key = m_key(record);
    return key.isNull() || key.isUndefined() ? QJsonValue(record) : key;
}

void RecordList::replace(QList<Row> rows)
{
    // Taken before the loop below moves records out of `rows`, as a moved-from record can't be
    // relied on for its key.
    QList<QJsonValue> keys;
    keys.reserve(rows.size());
    for (const Row &row : rows)
        keys << keyOf(row.record);

    // Rows whose record is gone, last first so that the rows before keep
    // their places. A key that comes twice keeps as many rows as the new
    // list has of it.
    QList<QJsonValue> wanted = keys;
    QList<bool> kept;
    kept.reserve(m_rows.size());
    // Each old row uses up one equal key. With new keys 1, 1, 2 and old rows 1, 1, 1, 3, the first
    // two rows stay and the last two go in one removal.
    for (const Row &row : std::as_const(m_rows))
        kept << wanted.removeOne(keyOf(row.record));
    for (int last = int(m_rows.size()) - 1; last >= 0;) {
        if (kept.at(last)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept.at(first - 1))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Then the new order, place by place: the row of the place's key comes
    // up from further down, or new rows come in, side by side ones together.
    const auto rowOf = [this](const QJsonValue &key, int from) {
        for (int i = from; i < m_rows.size(); ++i)
            if (keyOf(m_rows.at(i).record) == key)
                return i;
        return -1;
    };
    // Old 1, 2, 3 and new 3, 1, 4: the removal left 1, 3; then 3 moves up to row 0, 1 is already
    // in place and 4 is inserted at row 2. Rows before `at` are settled and not searched, so a
    // repeated key can't claim one row twice.
    for (int at = 0; at < rows.size();) {
        const int from = rowOf(keys.at(at), at);
        if (from >= 0) {
            if (from != at) {
                // `from` is greater than `at` here, so the row moves up and the destination needs
                // no adjusting for the place it leaves.
                beginMoveRows({}, from, from, {}, at);
                m_rows.move(from, at);
                endMoveRows();
            }
            update(at, std::move(rows[at]));
            ++at;
            continue;
        }
        int end = at + 1;
        while (end < rows.size() && rowOf(keys.at(end), at) < 0)
            ++end;
        beginInsertRows({}, at, end - 1);
        for (int i = at; i < end; ++i)
            m_rows.insert(i, std::move(rows[i]));
        endInsertRows();
        at = end;
    }
}

void RecordList::replace(const QJsonArray &records)
{
    QList<Row> rows;
    rows.reserve(records.size());
    for (const QJsonValue &record : records)
        if (record.isObject())
            rows.append({record.toObject(), {}});
    replace(std::move(rows));
}

QJsonArray RecordList::records() const
{
    QJsonArray list;
    for (const Row &row : m_rows)
        list.append(row.record);
    return list;
}

void RecordList::update(int at, Row &&row)
{
    Row &current = m_rows[at];
    if (row == current)
        return;
    QList<int> changed;
    if (row.record != current.record)
        changed << recordRoleId;
    for (qsizetype i = 1; i < m_roles.size(); ++i)
        if (row.shown.value(m_roles.at(i)) != current.shown.value(m_roles.at(i)))
            changed << recordRoleId + int(i);
    current = std::move(row);
    const QModelIndex index = this->index(at);
    Q_EMIT dataChanged(index, index, changed);
}

} // namespace vokarin
