// Two real copies of the client under X: the later one hands its arguments to
// the running one and leaves without a window; the running one applies the
// deep-link test and prints its line.

#include "clientprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using vokarin::test::ClientHome;
using vokarin::test::runTool;

// Keeps one client running for the whole class and starts a short-lived second copy for each data
// row. What the first copy prints collects in two strings, which a row empties before its own
// launch and then compares with the expected line and deep-link event. The window list, taken from
// the X server's tree, tells when the first copy is up and later proves that no second window
// came.
class TestSingleInstance : public QObject {
    Q_OBJECT

    ClientHome *m_home = nullptr;
    QProcess *m_first = nullptr;
    QString m_stdout;
    QString m_stderr;

    // Reading drains the process's buffers, so the text is appended: a line that arrives in pieces
    // over several polls is still whole in the members.
    void readFirst()
    {
        m_stdout += QString::fromUtf8(m_first->readAllStandardOutput());
        m_stderr += QString::fromUtf8(m_first->readAllStandardError());
    }

    // X window ids of windows named "vokarin" of class "vokarin" (Qt's 1×1
    // client-leader window has the name but no class).
    static QStringList clientWindows()
    {
        QStringList ids;
        const QString tree =
            runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        // With the multiline option ^ matches at the start of each line of the tree. A line such
        // as `  0x1200007 "vokarin": ("vokarin" ...` yields 0x1200007, while one without a class
        // after the name doesn't match.
        static const QRegularExpression line(QStringLiteral(R"(^\s*(0x[0-9a-f]+) "vokarin": \("vokarin")"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(tree); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "needs an X server (run under tools/with-session --xvfb)");
        m_home = new ClientHome;
        m_first = new QProcess(this);
        QProcessEnvironment env = m_home->environment();
        // The deep-link checks read the event from stderr, so this category has to be switched on
        // in the first copy.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vokarin.bridge.debug=true"));
        m_first->setProcessEnvironment(env);
        m_first->start(ClientHome::binary(), {});
        QVERIFY(m_first->waitForStarted());
        // Both waits are needed before a test runs: the window for the X checks, the instance file
        // for the hand-over.
        QTRY_VERIFY_WITH_TIMEOUT(clientWindows().size() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_home->path("runtime") + "/net.vokarin.papp.instance"),
                                 5000);
    }

    void cleanupTestCase()
    {
        if (m_first) {
            // The client is stopped before its home is deleted, as it runs on that home's folders.
            m_first->terminate();
            m_first->waitForFinished(5000);
        }
        delete m_home;
    }

    void windowIsFramelessWithMinimumSize()
    {
        // With no window this is an empty id, and the match on the Motif hints below then fails
        // with xprop's output as the message.
        const QString id = clientWindows().value(0);
        const QString props = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id});
        // Motif hints: flags include "decorations", and the decorations field is 0.
        static const QRegularExpression motif(QStringLiteral(
            R"(_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+|\d+), (0x[0-9a-f]+|\d+), (0x[0-9a-f]+|\d+))"));
        const auto m = motif.match(props);
        QVERIFY2(m.hasMatch(), qPrintable(props));
        // Base 0 lets toUInt read both forms the pattern accepts, so "0x0" and "0" each give 0.
        QCOMPARE(m.captured(3).toUInt(nullptr, 0), 0u);
        QVERIFY2(props.contains(QStringLiteral("program specified minimum size: 1024 by 650")),
                 qPrintable(props));
        QVERIFY2(props.contains(QStringLiteral("WM_NAME(UTF8_STRING) = \"vokarin\"")) ||
                     props.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"vokarin\"")),
                 qPrintable(props));
    }

    void laterStartHandsOver_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("printed");  // the argument list as printed, after the program path
        QTest::addColumn<QString>("deepLink"); // the event's URL as logged, empty: none

        QTest::newRow("no argument") << QStringList{} << ""
                                     << "";
        QTest::newRow("anime link") << QStringList{"vezo://anime?id=17"} << ", \"vezo://anime?id=17\""
                                    << "vezo://anime?id=17";
        // The tokens are the short markers AAA and RRR, which the test body searches for in stderr
        // after every row.
        QTest::newRow("auth link hides its tokens") << QStringList{"vezo://auth?access=AAA&refresh=RRR"}
                                                    << ", \"vezo://auth?access=[hidden]&refresh=[hidden]\""
                                                    << "vezo://auth?access=[hidden]&refresh=[hidden]";
        // The first argument alone would be a valid link, but with a second one beside it no event
        // is expected.
        QTest::newRow("two arguments")
            << QStringList{"vezo://anime?id=1", "--x"} << ", \"vezo://anime?id=1\", \"--x\""
            << "";
        QTest::newRow("other scheme") << QStringList{"https://vokarin.net/"} << ", \"https://vokarin.net/\""
                                      << "";
        QTest::newRow("not a url") << QStringList{"hello"} << ", \"hello\""
                                   << "";
    }

    void laterStartHandsOver()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, printed);
        QFETCH(QString, deepLink);
        // Output still waiting from the previous row is drained first and then thrown away;
        // otherwise it could turn up in this row's exact comparison.
        readFirst();
        m_stdout.clear();
        m_stderr.clear();

        QProcess second;
        // The same home gives the second copy the same runtime folder, which is how it meets the
        // first one.
        second.setProcessEnvironment(m_home->environment());
        second.start(ClientHome::binary(), extra);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        const QString expected = QStringLiteral("A new app instance was opened with [\"%1\"%2] and the deep "
                                                "link event was already triggered\n")
                                     .arg(ClientHome::binary(), printed);
        // The comma expression reads new output on each poll before testing it; without that
        // m_stdout would never change during the wait.
        QTRY_VERIFY_WITH_TIMEOUT((readFirst(), m_stdout.contains(expected)), 5000);
        QCOMPARE(m_stdout, expected); // exactly one line, nothing else
        if (deepLink.isEmpty())
            QVERIFY2(!m_stderr.contains(QStringLiteral("deep-link event:")), qPrintable(m_stderr));
        else
            QVERIFY2(m_stderr.contains(QStringLiteral("deep-link event: ") + deepLink), qPrintable(m_stderr));
        QVERIFY2(!m_stderr.contains(QStringLiteral("AAA")) && !m_stderr.contains(QStringLiteral("RRR")),
                 "token logged");
        QCOMPARE(clientWindows().size(), 1); // the later copy opened no window
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
