/*
 * Supplies the settings page's texts and checks as functions of their arguments alone. The same
 * query decides through `settingsItemShown` whether an item appears and through `markedTitle`
 * which parts of its title stand out.
 */
#include "ui/pages/settings/settingstext.h"

#include <QVariantMap>

namespace vokarin {

const QStringList &settingsTitles()
{
    static const QStringList titles{
        QStringLiteral("Версия приложения"),
        QStringLiteral("Информация о подключении"),
        QStringLiteral("Смена пароля"),
        QStringLiteral("Отображение активности в Discord"),
        QStringLiteral("Пропуск моментов (опенинги/эндинги)"),
    };
    return titles;
}

bool settingsItemShown(const QString &title, const QString &query)
{
    // Only the title is lowered, so the query must already be in lower case: "Discord" would match
    // nothing, "discord" does.
    return query.isEmpty() || title.toLower().contains(query);
}

QVariantList markedTitle(const QString &title, const QString &query)
{
    const auto piece = [](const QString &text, bool marked) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("marked"), marked}};
    };
    QVariantList pieces;
    // This also keeps an empty query out of the loop below, where a match of no length would never
    // move `from` forward.
    if (query.trimmed().isEmpty()) {
        pieces.append(piece(title, false));
        return pieces;
    }
    qsizetype from = 0;
    // For "инги" in "(опенинги/эндинги)" the pieces are "(опен", "инги", "/энд", "инги", ")". Text
    // between matches is added only when there is some, so no piece is empty, and marked pieces
    // keep the title's own capitals.
    for (qsizetype at = title.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = title.indexOf(query, from, Qt::CaseInsensitive)) {
        if (at > from)
            pieces.append(piece(title.mid(from, at - from), false));
        pieces.append(piece(title.mid(at, query.size()), true));
        from = at + query.size();
    }
    if (from < title.size())
        pieces.append(piece(title.mid(from), false));
    return pieces;
}

QString passwordProblem(const QString &password, const QString &repeated)
{
    // The order decides the message: "a b" typed twice is reported as too weak, not as holding a
    // space. Exactly 8 UTF-16 units is long enough.
    if (password != repeated)
        return QStringLiteral("Введенные пароли не совпадают!");
    if (password.size() < 8)
        return QStringLiteral("Пароль слишком ненадежный!");
    if (password.contains(QLatin1Char(' ')))
        return QStringLiteral("Пароль содержит пробелы!");
    return {};
}

QString skipsCategoryText(const QString &category)
{
    if (category == QLatin1String("none"))
        return QStringLiteral("Никакие");
    if (category == QLatin1String("verified"))
        return QStringLiteral("Проверенные");
    if (category == QLatin1String("all"))
        return QStringLiteral("Все");
    return {};
}

QStringList connectionLines(const QJsonValue &internetInfo)
{
    const auto field = [&internetInfo](const char *name) {
        // Indexing a value that is not an object gives undefined, so without any connection data
        // both lines still come out, with their labels only.
        const QJsonValue value = internetInfo[QLatin1String(name)];
        return value.isString() ? value.toString() : QString();
    };
    return {QStringLiteral("Местоположение: ") + field("country") + QStringLiteral(", ") + field("city"),
            QStringLiteral("IP: ") + field("ip")};
}

} // namespace vokarin
