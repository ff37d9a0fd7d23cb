// Contract of the events socket: the bearer header, the
// "send_watch_data" message turned into presence records, and the control
// API's close and send.
#include "platform/websocketerror.h"
#include "standinprocess.h"

#include <QNetworkRequest>
#include <QWebSocket>
#include <QtTest>

using namespace standintest;

namespace {

QNetworkRequest socketRequest(const Standin &s, const QByteArray &bearer)
{
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/events/ws/connect").arg(s.port())));
    request.setRawHeader("Authorization", "Bearer " + bearer);
    return request;
}

// Returns a complete watch message in which only the translation varies. The title is inserted
// without JSON escaping, so it must not hold quotes or backslashes. The fixed values (4000, 5,
// 754, agent and title) are the ones watchMessagesBecomePresence() expects back in the record.
QByteArray watchMessage(const QString &translation)
{
    return QStringLiteral(
               R"({"key":"send_watch_data","value":{"anime_id":4000,"episode":5,"translation":"%1","time":754,)"
               R"("agent":"Desktop App","anime_title":"Небесный кузнец"}})")
        .arg(translation)
        .toUtf8();
}

} // namespace

class TestStandinEvents : public QObject {
    Q_OBJECT
    Standin s;
    // Access token of the demo account, replaced by init() before each test.
    QByteArray token;

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    void init()
    {
        s.reset();
        // With the simulated watchers off, the presence records come from what the test itself
        // sends.
        s.control("POST", "presence", {{"simulate", false}});
        // loginDemo() returns the access token first and the refresh token second. The login
        // follows the reset, so the token belongs to the state the test runs on.
        token = s.loginDemo().first;
    }

    void refusesAMissingOrInvalidToken()
    {
        // The order of the two bearers matters: the checks after the loop read the last log entry
        // and expect "made-up" there.
        for (const QByteArray &bearer : {QByteArray(), QByteArray("made-up")}) {
            QWebSocket socket;
            QSignalSpy connected(&socket, &QWebSocket::connected);
            QSignalSpy failed(&socket, vokarin::platform::webSocketError);
            socket.open(socketRequest(s, bearer));
            // QSignalSpy::wait() reports only a signal that arrives while it waits. The second
            // condition accepts an error that was recorded before the wait began.
            QVERIFY(failed.wait(5000) || !failed.isEmpty());
            QCOMPARE(connected.count(), 0);
        }
        const QJsonArray log = s.log("/api/events/ws/connect");
        QCOMPARE(log.last().toObject().value("status").toInt(), 401);
        QCOMPARE(log.last().toObject().value("authorization").toString(), QStringLiteral("Bearer made-up"));
    }

    void watchMessagesBecomePresence()
    {
        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(socketRequest(s, token));
        QVERIFY(connected.wait(5000));
        QTRY_COMPARE(s.control("GET", "events").object().value("open").toInt(), 1);
        const QJsonArray log = s.log("/api/events/ws/connect");
        // 101 is the status of an accepted upgrade, so the log shows the handshake and not an
        // ordinary answer.
        QCOMPARE(log.last().toObject().value("status").toInt(), 101);

        // Taken before the message goes out, as the lower bound for updated_at. Both are whole
        // seconds and may be equal, hence the >= below.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        socket.sendTextMessage(QString::fromUtf8(watchMessage("AniDUB")));
        QJsonArray presence;
        // A watch message gets no reply to wait for, so the presence list is polled until the
        // record is there. The assignment inside the condition keeps the last answer for the
        // checks that follow.
        QTRY_VERIFY((presence = s.get("/api/events/presense?users=demo", token).array()).size() == 1);
        const QJsonObject record = presence[0].toObject();
        QCOMPARE(record.value("username").toString(), QStringLiteral("demo"));
        QCOMPARE(record.value("anime_id").toInt(), 4000);
        QCOMPARE(record.value("episode").toInt(), 5);
        QCOMPARE(record.value("translation").toString(), QStringLiteral("AniDUB"));
        QCOMPARE(record.value("time").toInt(), 754);
        QCOMPARE(record.value("anime_title").toString(), QStringLiteral("Небесный кузнец"));
        QCOMPARE(record.value("agent").toString(), QStringLiteral("Desktop App"));
        QVERIFY(qint64(record.value("updated_at").toDouble()) >= before);

        // A later message replaces the record of the same agent.
        socket.sendTextMessage(QString::fromUtf8(watchMessage("Studio Band")));
        // Polls the translation and not the size: the list holds one record before and after the
        // second message, so only the changed title shows that it was handled. The size check
        // after it then proves that nothing was added.
        QTRY_COMPARE(s.get("/api/events/presense?users=demo", token)
                         .array()[0]
                         .toObject()
                         .value("translation")
                         .toString(),
                     QStringLiteral("Studio Band"));
        QCOMPARE(s.get("/api/events/presense?users=demo", token).array().size(), 1);

        // The messages are visible to tests, also those that are not watch data.
        socket.sendTextMessage(QStringLiteral("hello"));
        // Three messages were sent in this test: two with watch data and "hello". The last one
        // therefore has index 2.
        QTRY_COMPARE(s.control("GET", "events").object().value("messages").toArray().size(), 3);
        const QJsonArray messages = s.control("GET", "events").object().value("messages").toArray();
        // Text that is not JSON is kept as well, with an "error" field in its entry.
        QVERIFY(messages[2].toObject().contains("error"));
    }

    void controlSendsAndClosesOrderly()
    {
        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        // The spies exist before open() is called, so no signal of this connection can be missed.
        QSignalSpy text(&socket, &QWebSocket::textMessageReceived);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.open(socketRequest(s, token));
        QVERIFY(connected.wait(5000));
        // The socket must be counted as open before the send below, or the control request could
        // find no connection and report 0 instead of 1.
        QTRY_COMPARE(s.control("GET", "events").object().value("open").toInt(), 1);
        QCOMPARE(s.control("POST", "events/send", {{"json", QJsonObject{{"key", "ping"}}}})
                     .object()
                     .value("sent")
                     .toInt(),
                 1);
        // The control request runs an event loop: what it triggers may already have arrived.
        QTRY_COMPARE(text.count(), 1);
        // The object given to the control API arrives as compact JSON, without spaces, so the text
        // can be compared literally.
        QCOMPARE(text.first().first().toString(), QStringLiteral(R"({"key":"ping"})"));

        // Code and reason travel in the close frame. Code 1000 is the normal closure and reaches
        // the client as CloseCodeNormal, with "bye" as the reason.
        QCOMPARE(s.control("POST", "events/close", {{"orderly", true}, {"code", 1000}, {"reason", "bye"}})
                     .object()
                     .value("closed")
                     .toInt(),
                 1);
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QCOMPARE(socket.closeReason(), QStringLiteral("bye"));
    }

    void controlCutsTheConnection()
    {
        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        QSignalSpy failed(&socket, vokarin::platform::webSocketError);
        socket.open(socketRequest(s, token));
        QVERIFY(connected.wait(5000));
        QTRY_COMPARE(s.control("GET", "events").object().value("open").toInt(), 1);
        // With "orderly" false the connection ends without the closing handshake, as in a network
        // failure. The client must then see both an error and a disconnect.
        s.control("POST", "events/close", {{"orderly", false}});
        QTRY_COMPARE(disconnected.count(), 1);
        // No close frame arrived: the client sees a socket error, not a close reason.
        QVERIFY(!failed.isEmpty());
        // first().first() is the first argument of the first recorded error signal, the socket
        // error itself.
        QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(),
                 QAbstractSocket::RemoteHostClosedError);
        QVERIFY(socket.closeReason().isEmpty());
        QTRY_COMPARE(s.control("GET", "events").object().value("open").toInt(), 0);
    }

    void upgradeCanBeRefusedByAFault()
    {
        // "times" 1 limits the fault to one request: the first upgrade gets 503 and uses it up, so
        // the second attempt goes through without any clean-up.
        s.control("POST", "faults", {{"path", "/api/events/ws/connect"}, {"status", 503}, {"times", 1}});
        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy failed(&socket, vokarin::platform::webSocketError);
        socket.open(socketRequest(s, token));
        QVERIFY(failed.wait(5000) || !failed.isEmpty());
        QCOMPARE(connected.count(), 0);
        // The next attempt connects.
        QWebSocket again;
        QSignalSpy connectedAgain(&again, &QWebSocket::connected);
        again.open(socketRequest(s, token));
        QVERIFY(connectedAgain.wait(5000));
    }

    // Qt Test runs upgradeUnderAFault() once for each row. "connects" chooses the branch to check,
    // and "note" is what the log entry must say; it stays empty for an upgrade that was only
    // delayed.
    void upgradeUnderAFault_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("note");
        QTest::newRow("drop") << QJsonObject{{"drop", true}} << false << QStringLiteral("dropped");
        QTest::newRow("delay") << QJsonObject{{"delayMs", 600}} << true << QString();
    }

    // A dropped upgrade gets no answer at all; a delayed one connects late.
    void upgradeUnderAFault()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, connects);
        QFETCH(QString, note);
        // The fetched fault is a local copy, so the fields common to both rows can be added here.
        // The first row becomes a drop of one request to the events path.
        fault.insert("path", "/api/events/ws/connect");
        fault.insert("times", 1);
        s.control("POST", "faults", fault);
        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy failed(&socket, vokarin::platform::webSocketError);
        QElapsedTimer clock;
        // Started before open(), so the measured time covers the whole upgrade including the
        // delay.
        clock.start();
        socket.open(socketRequest(s, token));
        if (connects) {
            QVERIFY(connected.wait(5000));
            // The limit is 50 ms below the configured 600 ms, so a timer that fires slightly early
            // does not fail the test. On failure the measured time is printed.
            QVERIFY2(clock.elapsed() >= 550, qPrintable(QString::number(clock.elapsed())));
        } else {
            QVERIFY(failed.wait(5000) || !failed.isEmpty());
            QCOMPARE(connected.count(), 0);
            QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(),
                     QAbstractSocket::RemoteHostClosedError);
        }
        const QJsonObject entry = s.log("/api/events/ws/connect").last().toObject();
        // A dropped upgrade is logged with status 0, because no HTTP answer was sent; a delayed
        // one ends with the usual 101.
        QCOMPARE(entry.value("status").toInt(), connects ? 101 : 0);
        QCOMPARE(entry.value("note").toString(), note);
    }
};

// The main function creates a QCoreApplication, so the test has the event loop its sockets need
// and runs without a display. The moc file is included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStandinEvents)
#include "tst_standin_events.moc"
