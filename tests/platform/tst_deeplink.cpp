#include "platform/deeplink.h"

#include <QTest>

class TestDeepLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none

        const QString prog = QStringLiteral("/usr/bin/vokarin");
        QTest::newRow("no extra argument") << QStringList{prog} << "";
        QTest::newRow("one vezo link") << QStringList{prog, "vezo://anime?id=5"} << "vezo://anime?id=5";
        QTest::newRow("scheme in capitals") << QStringList{prog, "VEZO://anime?id=5"} << "VEZO://anime?id=5";
        QTest::newRow("two arguments") << QStringList{prog, "vezo://anime?id=5", "x"} << "";
        QTest::newRow("other scheme") << QStringList{prog, "https://vokarin.net/"} << "";
        QTest::newRow("not a url") << QStringList{prog, "hello world"} << "";
        QTest::newRow("windows path") << QStringList{prog, "C:\\vezo\\x"} << "";
        QTest::newRow("empty argument") << QStringList{prog, ""} << "";
        QTest::newRow("no program path") << QStringList{} << "";
    }

    void fromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        const auto got = vokarin::deepLinkFromArguments(arguments, QStringLiteral("vezo"));
        QCOMPARE(got.value_or(QString()), link);
    }

    void argumentListIsQuotedAndHidesTokens()
    {
        QCOMPARE(vokarin::formatArgumentList({}), QStringLiteral("[]"));
        QCOMPARE(vokarin::formatArgumentList({"/bin/vokarin", "a \"b\" \\c"}),
                 QStringLiteral("[\"/bin/vokarin\", \"a \\\"b\\\" \\\\c\"]"));
        QCOMPARE(vokarin::formatArgumentList({"p", "vezo://auth?access=SECRET1&refresh=SECRET2&x=1"}),
                 QStringLiteral("[\"p\", \"vezo://auth?access=[hidden]&refresh=[hidden]&x=1\"]"));
    }
};

QTEST_GUILESS_MAIN(TestDeepLink)
#include "tst_deeplink.moc"
