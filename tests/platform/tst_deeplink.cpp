/*
 * Checks how a link handed over on the command line is accepted, read and logged. The first table
 * sends an argument list through deepLinkFromArguments() and, where a link comes back, through
 * parseDeepLink() and deepLinkParameter() to compare one query value with what a browser would
 * read. The other tests cover the logging side: formatArgumentList() quotes a list and hides
 * session tokens in it, and redactSessionTokens() does the hiding on a single text. Reading and
 * hiding must agree on what counts as a token's name and value, so odd spellings such as escaped
 * names and embedded newlines appear in both tables.
 */
#include "platform/deeplink.h"

#include <QTest>

class TestDeepLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A refused row leaves name and value empty, because fromArguments() reads a parameter only
    // from an accepted link.
    void fromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none
        // One query item of the accepted link and its value as the client reads it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");

        const QString prog = QStringLiteral("/usr/bin/vokarin");
        // The first entry is the program's own path and does not count as a link.
        QTest::newRow("no extra argument") << QStringList{prog} << ""
                                           << ""
                                           << "";
        QTest::newRow("one vezo link") << QStringList{prog, "vezo://anime?id=5"} << "vezo://anime?id=5"
                                       << "id"
                                       << "5";
        // The scheme is matched without regard to case, but the link is returned with its
        // capitals.
        QTest::newRow("scheme in capitals") << QStringList{prog, "VEZO://anime?id=5"} << "VEZO://anime?id=5"
                                            << "id"
                                            << "5";
        // A link is taken only when it is the sole extra argument; a second one makes the whole
        // list refused, even though the first is a good link.
        QTest::newRow("two arguments") << QStringList{prog, "vezo://anime?id=5", "x"} << ""
                                       << ""
                                       << "";
        QTest::newRow("other scheme") << QStringList{prog, "https://vokarin.net/"} << ""
                                      << ""
                                      << "";
        QTest::newRow("not a url") << QStringList{prog, "hello world"} << ""
                                   << ""
                                   << "";
        // A drive letter followed by a colon has the form of a URL scheme, so the path must be
        // turned down by its scheme and not by failing to parse.
        QTest::newRow("windows path") << QStringList{prog, "C:\\vezo\\x"} << ""
                                      << ""
                                      << "";
        QTest::newRow("empty argument") << QStringList{prog, ""} << ""
                                        << ""
                                        << "";
        QTest::newRow("blank argument") << QStringList{prog, " \t\n"} << ""
                                        << ""
                                        << "";
        // Not even a program path: the code may not assume that the list has a first element.
        QTest::newRow("no program path") << QStringList{} << ""
                                         << ""
                                         << "";

        // Links built for browsers, read as a browser reads them.
        const auto accepted = [&](const char *row, const QString &link, const char *name,
                                  const QString &value) {
            // The same text serves as input and as expected link, so an accepted link must come
            // back exactly as given, surrounding blanks and raw characters included. Clean-up
            // happens only when it is parsed.
            QTest::newRow(row) << QStringList{prog, link} << link << QString::fromLatin1(name) << value;
        };
        accepted("plus in a value is a space", "vezo://profile?username=a+b", "username", "a b");
        // Pluses must be turned into spaces before the escapes are decoded. In the other order %2B
        // would become a plus and then a space, giving "a b" instead of "a+b".
        accepted("escaped plus is a plus", "vezo://auth?access=a%2Bb&refresh=r", "access", "a+b");
        accepted("raw space in a value", "vezo://auth?access=a b&refresh=r", "access", "a b");
        accepted("raw space in the other value", "vezo://auth?access=a&refresh=r s", "refresh", "r s");
        accepted("escaped space", "vezo://profile?username=a%20b", "username", "a b");
        // Name and value part at the first equals sign only, so the padding stays: "access=YQ=="
        // gives "YQ==".
        accepted("equals signs in a value", "vezo://auth?access=YQ==&refresh=r", "access", "YQ==");
        accepted("characters a browser escapes", "vezo://profile?username=a\"<b>`{c}|^\\", "username",
                 "a\"<b>`{c}|^\\");
        // A percent sign without two hex digits after it is kept as plain text and does not spoil
        // the link.
        accepted("percent that starts no escape", "vezo://profile?username=100%", "username", "100%");
        accepted("percent before non-hex", "vezo://profile?username=%zz", "username", "%zz");
        accepted("raw non-ASCII value", QStringLiteral("vezo://profile?username=кира"), "username",
                 QStringLiteral("кира"));
        // Two escaped bytes make up one letter, so the bytes have to be gathered before they are
        // decoded as UTF-8.
        accepted("escaped UTF-8 value", "vezo://profile?username=%D0%BA", "username", QStringLiteral("к"));
        accepted("blanks around the link", " vezo://anime?id=5\n", "id", "5");
        // Tabs and newlines vanish from inside a link, while a raw space stays part of the value,
        // as the rows above show.
        accepted("tab and newline inside dropped", "vezo://auth?access=ab\ncd\t&refresh=r", "access", "abcd");
        // Names are decoded before they are compared: %65 is "e", which makes this item "access".
        accepted("escaped item name", "vezo://auth?acc%65ss=T&refresh=r", "access", "T");
        accepted("first of repeated items", "vezo://anime?id=5&id=6", "id", "5");
        accepted("item without a value", "vezo://anime?id", "id", "");
        // An item without a value and an item that is absent both read as empty text.
        accepted("missing item", "vezo://anime", "id", "");
        accepted("fragment is not the value", "vezo://anime?id=5#top", "id", "5");
        accepted("without slashes", "vezo:anime?id=5", "id", "5");
        // A browser refuses a space in the host as well.
        QTest::newRow("space in the host") << QStringList{prog, "vezo://an ime?id=5"} << ""
                                           << ""
                                           << "";
        QTest::newRow("other scheme with a space") << QStringList{prog, "https://vokarin.net/a b"} << ""
                                                   << ""
                                                   << "";
    }

    void fromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QFETCH(QString, name);
        QFETCH(QString, value);
        const auto got = vokarin::deepLinkFromArguments(arguments, QStringLiteral("vezo"));
        // A refusal becomes the empty text that the table uses for "none".
        QCOMPARE(got.value_or(QString()), link);
        if (got)
            QCOMPARE(vokarin::deepLinkParameter(vokarin::parseDeepLink(*got), name), value);
    }

    // The list is written for the log: quotes and backslashes inside an argument are escaped so
    // that the borders between arguments stay clear, and token values are replaced while other
    // items such as x=1 remain.
    void argumentListIsQuotedAndHidesTokens()
    {
        QCOMPARE(vokarin::formatArgumentList({}), QStringLiteral("[]"));
        QCOMPARE(vokarin::formatArgumentList({"/bin/vokarin", "a \"b\" \\c"}),
                 QStringLiteral("[\"/bin/vokarin\", \"a \\\"b\\\" \\\\c\"]"));
        QCOMPARE(vokarin::formatArgumentList({"p", "vezo://auth?access=SECRET1&refresh=SECRET2&x=1"}),
                 QStringLiteral("[\"p\", \"vezo://auth?access=[hidden]&refresh=[hidden]&x=1\"]"));
    }

    // Only the value of a token is replaced. Names, separators, fragment and other items must come
    // out as they went in.
    void hidesEveryTokenSpelling_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        // Here "access" is a value and not a name, so it stays.
        QTest::newRow("no tokens") << "vezo://anime?id=5&x=access"
                                   << "vezo://anime?id=5&x=access";
        QTest::newRow("both tokens") << "vezo://auth?access=A1&refresh=R1"
                                     << "vezo://auth?access=[hidden]&refresh=[hidden]";
        QTest::newRow("empty token") << "vezo://auth?access=&x=1"
                                     << "vezo://auth?access=[hidden]&x=1";
        // The hidden part runs up to the next "&" or "#", not to the first space; stopping at the
        // space would leave A2 and R2 in the log.
        QTest::newRow("space in a token") << "vezo://auth?access=A1 A2&refresh=R1 R2"
                                          << "vezo://auth?access=[hidden]&refresh=[hidden]";
        // A quote does not end the value either, but the fragment sign does, and the fragment is
        // kept.
        QTest::newRow("quote in a token") << "vezo://auth?access=A1\"A2#f"
                                          << "vezo://auth?access=[hidden]#f";
        QTest::newRow("newline in a token") << "vezo://auth?refresh=R1\nR2"
                                            << "vezo://auth?refresh=[hidden]";
        // The name is recognised in its decoded form, %72 being "r", yet logged in the spelling it
        // arrived in.
        QTest::newRow("escaped name") << "vezo://auth?acc%65ss=A1&%72efresh=R1"
                                      << "vezo://auth?acc%65ss=[hidden]&%72efresh=[hidden]";
        // Parsing drops the newline and reads this name as "access", so the hiding has to
        // recognise it too.
        QTest::newRow("newline in a name") << "vezo://auth?acc\ness=A1"
                                           << "vezo://auth?acc\ness=[hidden]";
        // The whole name must match; one that merely begins or ends with a token's name is left
        // alone.
        QTest::newRow("other names kept") << "vezo://auth?accessx=1&xrefresh=2"
                                          << "vezo://auth?accessx=1&xrefresh=2";
    }

    void hidesEveryTokenSpelling()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(vokarin::redactSessionTokens(text), logged);
    }
};

QTEST_GUILESS_MAIN(TestDeepLink)
#include "tst_deeplink.moc"
