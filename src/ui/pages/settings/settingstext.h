#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vokarin {

/// The items of the settings page, in page order; each is found by its
/// title in lower case.
[[nodiscard]] const QStringList &settingsTitles();

/// An item shows when the query is empty or its title holds it.
[[nodiscard]] bool settingsItemShown(const QString &title, const QString &query);

/// `title` cut into [{text, marked}] pieces: every occurrence of `query`,
/// compared without regard to case and as plain text, marked. A blank query
/// marks nothing.
[[nodiscard]] QVariantList markedTitle(const QString &title, const QString &query);

/// The first check a new password fails, as the page words it; empty when
/// it passes all three.
[[nodiscard]] QString passwordProblem(const QString &password, const QString &repeated);

/// "Никакие", "Проверенные" or "Все" for a stored moment choice; empty for
/// any other value.
[[nodiscard]] QString skipsCategoryText(const QString &category);

/// "Местоположение: {country}, {city}" and "IP: {ip}"; missing values empty.
[[nodiscard]] QStringList connectionLines(const QJsonValue &internetInfo);

} // namespace vokarin
