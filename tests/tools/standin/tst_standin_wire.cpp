// The stand-in's HTTP reading on a raw connection, where a client library
// would hide it: requests in pieces, several on one connection (one after
// another, or sent together while the first answer is held back), requests
// it refuses, and a WebSocket handshake in pieces.
#include "standinprocess.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest>

using namespace standintest;

namespace {

struct Answer {
    int status = 0; // 0: the connection ended, or nothing came in time
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A connection that writes bytes as given and reads HTTP/1.1 answers.
class Wire {
public:
    explicit Wire(int port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        m_socket.waitForConnected(5000);
        // Each write goes out as its own segment.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    [[nodiscard]] bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }

    // True when nothing at all comes back for ms and the connection stays
    // open: the stand-in is waiting for the rest of a request.
    bool quietFor(int ms)
    {
        return m_buffer.isEmpty() && m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(ms) &&
               isOpen();
    }

    Answer next(int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        qsizetype end = -1;
        while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!more(deadline))
                return {};
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        Answer answer;
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2 || statusLine.first() != "HTTP/1.1")
            return {};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                answer.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
        }
        const qsizetype length = answer.header("content-length").toLongLong();
        while (m_buffer.size() < end + 4 + length) {
            if (!more(deadline))
                return {};
        }
        answer.status = statusLine[1].toInt();
        answer.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        return answer;
    }

    // Waits for the stand-in to close the connection.
    bool closes(int timeoutMs = 5000) { return !isOpen() || m_socket.waitForDisconnected(timeoutMs); }

private:
    bool more(const QDeadlineTimer &deadline)
    {
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        m_buffer += m_socket.readAll();
        return true;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

QByteArray get(const QByteArray &target, const QByteArray &extraHeaders = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

const QByteArray loginBody = R"({"username":"demo","password":"vokarin-demo"})";

QByteArray login(const QByteArray &extraHeaders = {})
{
    return "POST /api/app2/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           QByteArray::number(loginBody.size()) + "\r\n" + extraHeaders + "\r\n" + loginBody;
}

// A client's text frame (masked, as a client must send it).
QByteArray textFrame(const QByteArray &text)
{
    const QByteArray mask = "\x11\x22\x33\x44";
    QByteArray frame;
    frame += char(0x81);
    frame += char(0x80 | text.size());
    frame += mask;
    for (qsizetype i = 0; i < text.size(); ++i)
        frame += char(text[i] ^ mask[i % 4]);
    return frame;
}

} // namespace

class TestStandinWire : public QObject {
    Q_OBJECT
    Standin s;

private slots:
    void initTestCase() { QVERIFY2(s.start(), qPrintable(s.output())); }
    void init() { s.reset(); }

    void requestInPieces_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<int>("status");

        const QByteArray i = get("/api/i");
        QTest::newRow("request line") << i << QList<int>{2, 9} << 200;
        QTest::newRow("header line") << i << QList<int>{int(i.indexOf("Host")) + 2} << 200;
        QTest::newRow("between the empty line's CR and LF") << i << QList<int>{int(i.size()) - 1} << 200;
        QTest::newRow("one byte at a time") << i << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 200;
        const QByteArray post = login();
        const int bodyAt = int(post.indexOf("\r\n\r\n")) + 4;
        QTest::newRow("header, then body") << post << QList<int>{bodyAt} << 201;
        QTest::newRow("body") << post << QList<int>{bodyAt + 10, bodyAt + 20} << 201;
    }

    // No answer before the request is whole, and then the right one.
    void requestInPieces()
    {
        QFETCH(QByteArray, request);
        QFETCH(QList<int>, cuts);
        QFETCH(int, status);
        Wire wire(s.port());
        int from = 0;
        for (const int cut : std::as_const(cuts)) {
            wire.send(request.mid(from, cut - from));
            QVERIFY2(wire.quietFor(150), "answered (or closed) before the request was whole");
            from = cut;
        }
        wire.send(request.mid(from));
        const Answer answer = wire.next();
        QCOMPARE(answer.status, status);
        QVERIFY(QJsonDocument::fromJson(answer.body).isObject());
        QCOMPARE(s.log().size(), 1);
    }

    // Three requests on one connection, each after the last answer; the
    // third asks to close it.
    void keepAliveConnection()
    {
        Wire wire(s.port());
        wire.send(get("/api/anime/ids?ids=4000"));
        const Answer first = wire.next();
        QCOMPARE(first.status, 200);
        QCOMPARE(first.header("connection"), QByteArray("keep-alive"));
        QCOMPARE(QJsonDocument::fromJson(first.body).array().first().toObject().value("id").toInt(), 4000);

        wire.send(login());
        const Answer second = wire.next();
        QCOMPARE(second.status, 201);
        QVERIFY(QJsonDocument::fromJson(second.body).object().contains("accessToken"));

        wire.send(get("/api/anime/ids?ids=4007", "Connection: close\r\n"));
        const Answer third = wire.next();
        QCOMPARE(third.status, 200);
        QCOMPARE(third.header("connection"), QByteArray("close"));
        QCOMPARE(QJsonDocument::fromJson(third.body).array().first().toObject().value("id").toInt(), 4007);
        QVERIFY(wire.closes());
        QCOMPARE(s.log().size(), 3);
    }

    // Requests sent before the first answer (together, and while it is held
    // back by a delay) are answered in their order.
    void requestsSentTogether()
    {
        s.control("POST", "faults", {{"path", "/api/i"}, {"delayMs", 500}, {"times", 1}});
        Wire wire(s.port());
        wire.send(get("/api/i") + login());
        QVERIFY(wire.quietFor(150));
        wire.send(get("/api/anime/ids?ids=4000"));
        const Answer first = wire.next();
        QCOMPARE(first.status, 200);
        QVERIFY(QJsonDocument::fromJson(first.body).object().contains("country"));
        const Answer second = wire.next();
        QCOMPARE(second.status, 201);
        const Answer third = wire.next();
        QCOMPARE(third.status, 200);
        QCOMPARE(QJsonDocument::fromJson(third.body).array().first().toObject().value("id").toInt(), 4000);
    }

    void expectContinue()
    {
        const QByteArray request = login("Expect: 100-continue\r\n");
        const qsizetype bodyAt = request.indexOf("\r\n\r\n") + 4;
        Wire wire(s.port());
        wire.send(request.left(bodyAt));
        QCOMPARE(wire.next().status, 100);
        wire.send(request.mid(bodyAt));
        QCOMPARE(wire.next().status, 201);
    }

    void refusedRequest_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");

        const QByteArray head = "POST /api/app2/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QTest::newRow("chunked body") << head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
                                      << 411;
        QTest::newRow("Content-Length not a number") << head + "Content-Length: 4x\r\n\r\nabcd" << 400;
        QTest::newRow("two Content-Lengths that differ")
            << head + "Content-Length: 4\r\nContent-Length: 5\r\n\r\nabcd" << 400;
        QTest::newRow("body over the cap") << head + "Content-Length: 1000000000\r\n\r\n{" << 413;
        QTest::newRow("header over the cap")
            << "GET /api/i HTTP/1.1\r\nX-Padding: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n"
            << 431;
        QTest::newRow("request line without version") << QByteArray("GET /api/i\r\n\r\n") << 400;
        QTest::newRow("HTTP/2.0") << QByteArray("GET /api/i HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("folded header line")
            << QByteArray("GET /api/i HTTP/1.1\r\nX-Long: a\r\n b\r\n\r\n") << 400;
        QTest::newRow("space before the colon")
            << QByteArray("GET /api/i HTTP/1.1\r\nHost : x\r\n\r\n") << 400;
    }

    // A request the stand-in cannot frame gets an error that says so, and
    // nothing behind it on the connection is read as a request.
    void refusedRequest()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        Wire wire(s.port());
        wire.send(request + get("/api/i"));
        const Answer answer = wire.next();
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.header("connection"), QByteArray("close"));
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("statusCode").toInt(), status);
        QCOMPARE(wire.next(5000).status, 0);
        QVERIFY(wire.closes());
        QVERIFY(s.log().isEmpty());
    }

    void webSocketHandshakeInPieces_data()
    {
        // The second piece starts at the last occurrence of this.
        QTest::addColumn<QByteArray>("secondPiece");
        QTest::newRow("at a header line") << QByteArray("Sec-WebSocket-Version");
        QTest::newRow("at the last LF") << QByteArray("\n");
    }

    // The upgrade is decided and handed on only once its header is whole;
    // the WebSocket then reads the handshake from the socket itself.
    void webSocketHandshakeInPieces()
    {
        QFETCH(QByteArray, secondPiece);
        s.control("POST", "presence", {{"simulate", false}});
        const QByteArray token = s.loginDemo().first;
        const QByteArray handshake =
            get("/api/events/ws/connect", "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                          "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
                                              token + "\r\n");
        const qsizetype cut = handshake.lastIndexOf(secondPiece);
        Wire wire(s.port());
        wire.send(handshake.left(cut));
        QVERIFY(wire.quietFor(150));
        wire.send(handshake.mid(cut));
        const Answer answer = wire.next();
        QCOMPARE(answer.status, 101);
        QCOMPARE(answer.header("sec-websocket-accept"), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        wire.send(textFrame("hello"));
        QTRY_COMPARE(s.control("GET", "events").object().value("messages").toArray().size(), 1);
        const QJsonObject message =
            s.control("GET", "events").object().value("messages").toArray().first().toObject();
        QCOMPARE(message.value("text").toString(), QStringLiteral("hello"));
        QCOMPARE(message.value("username").toString(), QStringLiteral("demo"));
    }
};

QTEST_GUILESS_MAIN(TestStandinWire)
#include "tst_standin_wire.moc"
