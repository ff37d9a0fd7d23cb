// The settings page's rules: which items a query shows and what it marks in
// their titles, the password checks in their order, the moment choice's words.

#include "ui/pages/settings/settingstext.h"

#include <QJsonObject>
#include <QTest>
#include <QVariantMap>

using namespace vokarin;

namespace {

// "[text]" for a marked piece, the rest as it is.
QString written(const QVariantList &pieces)
{
    QString text;
    for (const QVariant &piece : pieces) {
        const QVariantMap map = piece.toMap();
        const QString part = map.value(QStringLiteral("text")).toString();
        // The brackets are not escaped; none of the titles contains a square bracket, so the
        // result stays unambiguous. Pieces "Смена " and a marked "пароля" become "Смена [пароля]".
        text +=
            map.value(QStringLiteral("marked")).toBool() ? QLatin1Char('[') + part + QLatin1Char(']') : part;
    }
    return text;
}

} // namespace

// Table-driven checks of plain functions: Qt Test runs each slot ending in _data first, then calls
// its namesake once per row, where QFETCH reads the columns by name. The class holds no state, so
// rows and slots don't depend on each other.
class TestSettingsText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("query");
        // Each shown title, as marked.
        QTest::addColumn<QStringList>("shown");
        // An empty query filters nothing and marks nothing: the full list, in its own order.
        QTest::newRow("empty") << QString()
                               << QStringList{"Версия приложения", "Информация о подключении", "Смена пароля",
                                              "Отображение активности в Discord",
                                              "Пропуск моментов (опенинги/эндинги)"};
        // Matching ignores case, but the marked piece keeps the title's own capital letter.
        QTest::newRow("discord") << "discord" << QStringList{"Отображение активности в [Discord]"};
        QTest::newRow("пароля") << "пароля" << QStringList{"Смена [пароля]"};
        // The query is plain text: as a regular expression a lone bracket would be invalid and
        // find nothing.
        QTest::newRow("bracket") << "(" << QStringList{"Пропуск моментов [(]опенинги/эндинги)"};
        QTest::newRow("every occurrence, any case")
            << "ин" << QStringList{"[Ин]формация о подключении", "Пропуск моментов (опен[ин]ги/энд[ин]ги)"};
        // A blank query finds the titles with a space but marks nothing.
        QTest::newRow("blank") << " "
                               << QStringList{"Версия приложения", "Информация о подключении", "Смена пароля",
                                              "Отображение активности в Discord",
                                              "Пропуск моментов (опенинги/эндинги)"};
        // Read as a pattern, a dot would match any character and show every title.
        QTest::newRow("dot") << "." << QStringList{};
        QTest::newRow("star") << "*" << QStringList{};
        // Only the last "ги" is followed by the closing bracket, so the one in "опенинги" stays
        // unmarked.
        QTest::newRow("pattern characters") << "ги)" << QStringList{"Пропуск моментов (опенинги/эндин[ги)]"};
        QTest::newRow("backslash") << "\\" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QStringList found;
        // The list comparison below is order-sensitive, so reordering the titles means updating
        // the expected rows too.
        for (const QString &title : settingsTitles())
            if (settingsItemShown(title, query))
                found << written(markedTitle(title, query));
        QCOMPARE(found, shown);
    }

    void passwordChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("problem");
        // Only the case of the last letter differs, so the comparison must be case-sensitive. Both
        // texts also contain a space, yet the mismatch is what gets reported.
        QTest::newRow("different") << "long enough"
                                   << "long enougH"
                                   << "Введенные пароли не совпадают!";
        // The checks go in order: a mismatch is told before anything else.
        QTest::newRow("different and short") << "a b"
                                             << "c"
                                             << "Введенные пароли не совпадают!";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Пароль слишком ненадежный!";
        // One character below the minimum; together with the "eight" row it pins the limit.
        QTest::newRow("seven") << "1234567"
                               << "1234567"
                               << "Пароль слишком ненадежный!";
        QTest::newRow("short with a space") << "a b"
                                            << "a b"
                                            << "Пароль слишком ненадежный!";
        // The space counts towards the length: 4 + 1 + 3 = 8 passes the length check and reaches
        // the one for spaces.
        QTest::newRow("eight with a space") << "1234 678"
                                            << "1234 678"
                                            << "Пароль содержит пробелы!";
        // An empty text means the password is accepted.
        QTest::newRow("eight") << "12345678"
                               << "12345678"
                               << "";
        QTest::newRow("Cyrillic") << "пароль123"
                                  << "пароль123"
                                  << "";
    }
    void passwordChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, problem);
        QCOMPARE(passwordProblem(password, repeated), problem);
    }

    void values()
    {
        QCOMPARE(skipsCategoryText("none"), QStringLiteral("Никакие"));
        QCOMPARE(skipsCategoryText("verified"), QStringLiteral("Проверенные"));
        QCOMPARE(skipsCategoryText("all"), QStringLiteral("Все"));
        // An unknown value gives an empty text, not one of the known words.
        QCOMPARE(skipsCategoryText("everything"), QString());
        const QJsonObject info{{"country", "RU"}, {"city", "Москва"}, {"ip", "1.2.3.4"}};
        QCOMPARE(connectionLines(info), (QStringList{"Местоположение: RU, Москва", "IP: 1.2.3.4"}));
        // Without connection data both lines remain, with the separator between the empty country
        // and city.
        QCOMPARE(connectionLines(QJsonValue()), (QStringList{"Местоположение: , ", "IP: "}));
    }
};

// No application object is created, so the functions under test must work without an event loop.
QTEST_APPLESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
