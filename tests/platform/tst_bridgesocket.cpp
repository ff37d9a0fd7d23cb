// The bridge's WebSocket against a real loopback WebSocket server.

#include "platform/bridgesocket.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using vokarin::BridgeSocket;

namespace {
// Runs a coroutine to its end on this thread's event loop.
template<typename T> T await(QCoro::Task<T> task)
{
    // The server under test lives on this same thread, so the wait has to keep the event loop
    // turning; a plain blocking wait would stall the handshake on both sides. The task is moved
    // because a QCoro task cannot be copied.
    return QCoro::waitFor(std::move(task));
}
} // namespace

class TestBridgeSocket : public QObject {
    Q_OBJECT

    QWebSocketServer *m_server = nullptr;
    // Set by openClient() and owned by the test; stays null in a test that connects to nothing.
    QWebSocket *m_peer = nullptr; // the server's side of the connection

    // The port is chosen at listen time, so this is valid only after init() has started the
    // server.
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/events").arg(m_server->serverPort())); }

    // Connects the client and picks up the server's end in m_peer, which the tests then use to
    // play the remote side.
    void openClient(BridgeSocket &client)
    {
        // The spy must exist before open(): the server may announce the connection while await()
        // is still running the event loop.
        QSignalSpy accepted(m_server, &QWebSocketServer::newConnection);
        // open() reports its outcome as text, and an empty text means connected.
        const QString error =
            await(client.open(url(), {{QStringLiteral("Authorization"), QStringLiteral("Bearer t1")}}));
        QCOMPARE(error, QString());
        // wait() answers only to a new signal, so a connection that has already been announced is
        // looked for first; otherwise the wait would run out after 3 seconds.
        QVERIFY(accepted.count() || accepted.wait(3000));
        m_peer = m_server->nextPendingConnection();
        QVERIFY(m_peer);
    }

private Q_SLOTS:
    void init()
    {
        m_server = new QWebSocketServer(QStringLiteral("test"), QWebSocketServer::NonSecureMode, this);
        // No port is given, so the system picks a free one and parallel runs do not collide.
        QVERIFY(m_server->listen(QHostAddress::LocalHost));
    }
    void cleanup()
    {
        // A pending connection taken from a QWebSocketServer belongs to the
        // taker, not to the server.
        delete m_peer;
        m_peer = nullptr;
        delete m_server;
        m_server = nullptr;
    }

    void sendsHeadersAndFramesBothWays()
    {
        BridgeSocket client;
        openClient(client);
        QCOMPARE(m_peer->request().rawHeader("Authorization"), QByteArray("Bearer t1"));

        QSignalSpy fromClient(m_peer, &QWebSocket::textMessageReceived);
        client.send(QStringLiteral("{\"type\":\"send_watch_data\"}"));
        QVERIFY(fromClient.wait(3000));
        QCOMPARE(fromClient.first().first().toString(), QStringLiteral("{\"type\":\"send_watch_data\"}"));

        // Connected before the peer sends, since a frame that arrives earlier would not be
        // counted.
        QSignalSpy frames(&client, &BridgeSocket::message);
        m_peer->sendTextMessage(QStringLiteral("привет"));
        // The length is given explicitly because the bytes are data, not text. 0xff must come out
        // as 255 in the JSON array, so bytes are read as unsigned; a signed reading would give -1.
        m_peer->sendBinaryMessage(QByteArray("\x01\xff", 2));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, 3000);
        const auto text = frames.at(0).first().toJsonObject();
        QCOMPARE(text.value("type").toString(), QStringLiteral("Text"));
        QCOMPARE(text.value("data").toString(), QStringLiteral("привет"));
        const auto binary = frames.at(1).first().toJsonObject();
        QCOMPARE(binary.value("type").toString(), QStringLiteral("Binary"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(binary.value("data").toArray(), (QJsonArray{1, 255}));
    }

    void disconnectSendsNormalClose()
    {
        BridgeSocket client;
        openClient(client);
        QSignalSpy closed(m_peer, &QWebSocket::disconnected);
        QSignalSpy frames(&client, &BridgeSocket::message);
        QSignalSpy failures(&client, &BridgeSocket::failed);
        client.disconnect();
        QVERIFY(closed.count() || closed.wait(3000));
        QCOMPARE(m_peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QCOMPARE(m_peer->closeReason(), QStringLiteral("Disconnected by client"));
        // That something does not happen can only be checked after giving the event loop time to
        // deliver a late failure.
        QTest::qWait(100);
        QCOMPARE(failures.count(), 0); // our own close is not a failure
    }

    void peerCloseArrivesAsCloseFrame()
    {
        BridgeSocket client;
        openClient(client);
        QSignalSpy frames(&client, &BridgeSocket::message);
        m_peer->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("restart"));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 3000);
        const auto close = frames.first().first().toJsonObject();
        QCOMPARE(close.value("type").toString(), QStringLiteral("Close"));
        // 1001 is the protocol's number for "going away", the code the peer closed with above.
        QCOMPARE(close.value("data").toObject().value("code").toInt(), 1001);
        QCOMPARE(close.value("data").toObject().value("reason").toString(), QStringLiteral("restart"));
    }

    void droppedConnectionIsAnIoError()
    {
        BridgeSocket client;
        openClient(client);
        QSignalSpy failures(&client, &BridgeSocket::failed);
        m_peer->abort(); // no Close frame, just gone
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 5000);
        QVERIFY2(failures.first().first().toString().startsWith(QStringLiteral("IO error: ")),
                 qPrintable(failures.first().first().toString()));
        // Time for a second report of the same loss, which would raise the count to 2.
        QTest::qWait(100);
        QCOMPARE(failures.count(), 1);
    }

    void refusedConnectFailsWithText()
    {
        // Borrows a port from the system and gives it back, which yields a number where a
        // connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close(); // nothing listens there now
        BridgeSocket client;
        const QString error = await(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)), {}));
        // A failed connect is reported through the result of open(), with the same prefix that the
        // failed signal uses for a lost connection.
        QVERIFY2(error.startsWith(QStringLiteral("IO error: ")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestBridgeSocket)
#include "tst_bridgesocket.moc"
