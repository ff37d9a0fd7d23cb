#include "ui/store/page.h"

#include <array>

namespace vokarin::page {

namespace {
// In the order of the enum. Built on first use: the store's own constants
// are initialised from it before main().
const std::array<QString, Loading + 1> &names()
{
    static const std::array<QString, Loading + 1> table{
        QStringLiteral("index"),   QStringLiteral("search"),   QStringLiteral("my"),
        QStringLiteral("friends"), QStringLiteral("anime"),    QStringLiteral("player"),
        QStringLiteral("profile"), QStringLiteral("settings"), QStringLiteral("loading"),
    };
    return table;
}
} // namespace

QString name(Id id)
{
    return names().at(std::size_t(id));
}

std::optional<Id> fromName(const QString &name)
{
    for (std::size_t i = 0; i < names().size(); ++i)
        if (names()[i] == name)
            return Id(i);
    return std::nullopt;
}

} // namespace vokarin::page
