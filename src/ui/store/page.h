#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vokarin::page {
Q_NAMESPACE
QML_NAMED_ELEMENT(Page)

/// Every page the window can show. The store keeps a page by its name, the
/// identifier the rest of the system uses ("index", "anime", …).
enum Id {
    Index,
    Search,
    My,
    Friends,
    Anime,
    Player,
    Profile,
    Settings,
    /// The page-loading screen between two pages; only the store sets it.
    Loading,
};
Q_ENUM_NS(Id)

[[nodiscard]] QString name(Id id);
[[nodiscard]] std::optional<Id> fromName(const QString &name);

} // namespace vokarin::page
