#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// A list of records as the service sent them, for a page's Repeater: each
/// row holds its record (under the role named at construction, so that a
/// delegate with a required property of that name takes it) and what the
/// row shows beside it, worked out by the page's controller (a presence
/// line, an avatar address, a button's label), each under a role of its own.
///
/// A new list updates the rows in place: a record whose key is still there
/// keeps its row, and with it its delegate, moved where the new list puts
/// it; `dataChanged` names only the rows, and roles, whose values changed;
/// records that come and go are inserted and removed. So a refresh in which
/// one friend's activity changes redraws one row, and a new answer keeps
/// the cards of the anime it still holds. Rows are paired by a plain search,
/// which suits a page's lists of a few dozen rows at the most.
class RecordList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    struct Row {
        QJsonObject record;
        /// What the row shows beside its record, by role name.
        QVariantMap shown;

        bool operator==(const Row &) const = default;
    };

    /// What tells two records apart: rows whose records give equal keys are
    /// the same row. A record that gives no key (null or missing) is its
    /// own key, so it stays the same row only while it is unchanged.
    using Key = QJsonValue (*)(const QJsonObject &record);
    /// The record's `id`, which tells the service's users and anime apart.
    static QJsonValue idOf(const QJsonObject &record);

    /// `recordRole` names the record's role; `shownRoles` the values each
    /// row shows beside it.
    explicit RecordList(const QString &recordRole, const QStringList &shownRoles = {}, Key key = idOf,
                        QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// Makes the list `rows`, in their order, touching only what differs.
    void replace(QList<Row> rows);
    /// Records that show nothing beside themselves.
    void replace(const QJsonArray &records);

    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }
    [[nodiscard]] qsizetype size() const { return m_rows.size(); }
    [[nodiscard]] bool isEmpty() const { return m_rows.isEmpty(); }
    /// The records held, as sent.
    [[nodiscard]] QJsonArray records() const;

private:
    [[nodiscard]] QJsonValue keyOf(const QJsonObject &record) const;
    /// Gives row `at` the values of `row`, telling the view which roles changed.
    void update(int at, Row &&row);

    /// The record's role, then the shown ones.
    QStringList m_roles;
    Key m_key;
    QList<Row> m_rows;
};

} // namespace vokarin
