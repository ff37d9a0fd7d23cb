// The screen saver hold against a screen saver service on the test's
// private session bus: one hold while asked for, its cookie given back when
// no longer wanted (also when that comes before the cookie), and at the end
// of the holder.

#include "fakescreensaver.h"
#include "platform/screensaverinhibitor.h"

#include <QDBusConnection>
#include <QTest>
#include <QThread>

#include <memory>

using vokarin::ScreenSaverInhibitor;
using vokarin::test::FakeScreenSaver;

namespace {
QStringList messages;
QtMessageHandler previousHandler = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    messages.append(text);
    previousHandler(type, context, text);
}

// Where the answer to Inhibit is when the holder goes.
enum class Cookie { Granted, OnItsWay, ComeButUnread };
} // namespace

class TestScreenSaverInhibitor : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeScreenSaver> m_service;
    const QString m_self = QDBusConnection::sessionBus().baseService();

    int count(const QString &method) const
    {
        int n = 0;
        for (const FakeScreenSaver::Call &call : m_service->callsFrom(m_self))
            n += call.method == method;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the tests run on a private session bus");
    }

    // Runs before the service is there: the holder asks, is refused by the
    // bus, says so in one line and keeps its wish.
    void withoutService()
    {
        previousHandler = qInstallMessageHandler(keepMessage);
        ScreenSaverInhibitor holder(QStringLiteral("vokarin"), QStringLiteral("test"));
        holder.setInhibited(true);
        QTRY_COMPARE_WITH_TIMEOUT(messages.filter(QStringLiteral("screen saver")).size(), 1, 30000);
        qInstallMessageHandler(previousHandler);
        QVERIFY(holder.inhibited());
    }

    void init()
    {
        if (QTest::currentTestFunction() == QLatin1String("withoutService"))
            return;
        m_service = std::make_unique<FakeScreenSaver>(QStringLiteral("screensaver"));
        QVERIFY(m_service->start());
    }
    void cleanup()
    {
        // A holder that ended gives its hold back on its own time: this row's
        // service sees that before the next row's takes the name, where the
        // late release would be counted against the next holder.
        if (m_service)
            QTRY_COMPARE_WITH_TIMEOUT(m_service->holds(m_self), 0, 10000);
        m_service.reset();
    }

    void holds_data()
    {
        QTest::addColumn<QList<bool>>("steps");
        QTest::addColumn<int>("holds");
        QTest::addColumn<int>("inhibits");
        QTest::addColumn<int>("releases");
        QTest::newRow("on") << QList<bool>{true} << 1 << 1 << 0;
        QTest::newRow("on twice asks once") << QList<bool>{true, true} << 1 << 1 << 0;
        QTest::newRow("on then off") << QList<bool>{true, false} << 0 << 1 << 1;
        QTest::newRow("off alone asks nothing") << QList<bool>{false} << 0 << 0 << 0;
        QTest::newRow("on, off, on") << QList<bool>{true, false, true} << 1 << 2 << 1;
    }

    // Each step once the service has seen the one before.
    void holds()
    {
        QFETCH(QList<bool>, steps);
        QFETCH(int, holds);
        QFETCH(int, inhibits);
        QFETCH(int, releases);
        ScreenSaverInhibitor holder(QStringLiteral("vokarin"), QStringLiteral("Воспроизведение видео"));
        for (const bool on : steps) {
            holder.setInhibited(on);
            QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("Inhibit")) - count(QStringLiteral("UnInhibit")),
                                      on ? 1 : 0, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_service->holds(m_self), holds, 10000);
        QCOMPARE(count(QStringLiteral("Inhibit")), inhibits);
        QCOMPARE(count(QStringLiteral("UnInhibit")), releases);
        const auto calls = m_service->callsFrom(m_self);
        if (!calls.isEmpty()) {
            QCOMPARE(calls.first().application, QStringLiteral("vokarin"));
            QCOMPARE(calls.first().reason, QStringLiteral("Воспроизведение видео"));
        }
    }

    void releasedBeforeTheCookieCame()
    {
        m_service->holdAnswers(true);
        ScreenSaverInhibitor holder(QStringLiteral("vokarin"), QStringLiteral("test"));
        holder.setInhibited(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAnswers(), 1, 10000);
        holder.setInhibited(false);
        m_service->answerHeld();
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("UnInhibit")), 1, 10000);
        QCOMPARE(m_service->holds(m_self), 0);
    }

    void endOfTheHolderReleases_data()
    {
        QTest::addColumn<Cookie>("cookie");
        QTest::newRow("hold granted") << Cookie::Granted;
        QTest::newRow("cookie on its way") << Cookie::OnItsWay;
        QTest::newRow("cookie come, not yet read") << Cookie::ComeButUnread;
    }
    void endOfTheHolderReleases()
    {
        QFETCH(Cookie, cookie);
        m_service->holdAnswers(cookie != Cookie::Granted);
        auto holder =
            std::make_unique<ScreenSaverInhibitor>(QStringLiteral("vokarin"), QStringLiteral("test"));
        holder->setInhibited(true);
        switch (cookie) {
        case Cookie::Granted:
            QTRY_COMPARE_WITH_TIMEOUT(m_service->holds(m_self), 1, 10000);
            holder.reset();
            break;
        case Cookie::OnItsWay:
            QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAnswers(), 1, 10000);
            holder.reset();
            m_service->answerHeld();
            break;
        case Cookie::ComeButUnread:
            QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAnswers(), 1, 10000);
            m_service->answerHeld();
            // The bus's own thread takes the answer in while this one, busy,
            // has not read it yet when the holder goes.
            QThread::msleep(300);
            holder.reset();
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("UnInhibit")), 1, 10000);
        QCOMPARE(m_service->holds(m_self), 0);
    }
};

QTEST_GUILESS_MAIN(TestScreenSaverInhibitor)
#include "tst_screensaverinhibitor.moc"
