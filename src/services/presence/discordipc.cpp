/*
 * Speaks Discord's local IPC protocol over a QLocalSocket with blocking calls. connect() tries the
 * candidate sockets in turn and returns a client once its handshake is answered with READY; after
 * that, setActivity() and clearActivity() send a request and read frames until the answer with the
 * same nonce arrives. An empty returned string means success, otherwise it is the error text.
 * m_closed holds the reason for a closed connection and stays set, so later calls return it at
 * once.
 */
#include "services/presence/discordipc.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>

namespace vokarin {

namespace {

// Two little-endian 32-bit numbers: the op, then the length of the JSON body in bytes.
constexpr qint64 headerSize = 8;
// Discord's answers are small; anything this large is a broken stream.
constexpr quint32 maxFrameSize = 1 << 20;

int remainingMs(QDeadlineTimer deadline)
{
    // Qt's wait functions take a negative time as no limit, so the result never goes below 0.
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

DiscordIpcClient::DiscordIpcClient(std::unique_ptr<QLocalSocket> socket)
    : m_socket(std::move(socket))
{
}

DiscordIpcClient::~DiscordIpcClient()
{
    // Discord clears the activity of a client whose socket closes.
    if (m_socket)
        m_socket->abort();
}

std::unique_ptr<DiscordIpcClient> DiscordIpcClient::connect(const QString &clientId,
                                                            const QStringList &candidates,
                                                            std::chrono::milliseconds limit)
{
    // Shared by the connects and handshake reads of all candidates, so a slow one leaves less time
    // for the next.
    const QDeadlineTimer deadline(limit);
    for (const QString &name : candidates) {
        if (deadline.hasExpired())
            break;
        // A path that is not there cannot be a socket; skip it without a try.
        if (QFileInfo(name).isAbsolute() && !QFileInfo::exists(name))
            continue;
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(name);
        if (!socket->waitForConnected(remainingMs(deadline)))
            continue;
        std::unique_ptr<DiscordIpcClient> client(new DiscordIpcClient(std::move(socket)));
        // On failure the client goes out of scope, its destructor aborts the socket and the next
        // candidate is tried.
        if (client->handshake(clientId, deadline))
            return client;
    }
    return nullptr;
}

bool DiscordIpcClient::handshake(const QString &clientId, QDeadlineTimer deadline)
{
    if (!writeFrame(Op::Handshake, {{QStringLiteral("v"), 1}, {QStringLiteral("client_id"), clientId}}))
        return false;
    while (const std::optional<Frame> frame = readFrame(deadline)) {
        if (frame->op == Op::Ping) {
            if (!writeFrame(Op::Pong, frame->body))
                return false;
            continue;
        }
        // The first frame that is not a ping decides; anything but READY fails the handshake.
        return frame->op == Op::Frame &&
               frame->body.value(QStringLiteral("evt")).toString() == QLatin1String("READY");
    }
    return false;
}

QString DiscordIpcClient::setActivity(const QJsonObject &activity, qint64 pid)
{
    return sendActivity(QJsonObject{{QStringLiteral("pid"), pid}, {QStringLiteral("activity"), activity}});
}

QString DiscordIpcClient::clearActivity(qint64 pid)
{
    // SET_ACTIVITY without an activity is Discord's way of removing it.
    return sendActivity(QJsonObject{{QStringLiteral("pid"), pid}});
}

QString DiscordIpcClient::sendActivity(const QJsonObject &args)
{
    if (!m_closed.isEmpty())
        return m_closed;

    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject request{
        {QStringLiteral("cmd"), QStringLiteral("SET_ACTIVITY")},
        {QStringLiteral("args"), args},
        {QStringLiteral("nonce"), nonce},
    };
    if (!writeFrame(Op::Frame, request))
        return closeWith(lostText());

    // Set once outside the loop, so pings and unrelated frames do not extend the wait.
    const QDeadlineTimer deadline(answerLimit);
    while (true) {
        const std::optional<Frame> frame = readFrame(deadline);
        if (!frame) {
            // No frame means a lost connection, an oversized frame (readFrame() has then set
            // m_closed) or a timeout; the timeout alone keeps the connection.
            if (m_socket->state() != QLocalSocket::ConnectedState || !m_closed.isEmpty())
                return closeWith(m_closed.isEmpty() ? lostText() : m_closed);
            // The answer may still come; a later call skips it by its nonce.
            return QStringLiteral("Discord did not answer within %1 ms").arg(answerLimit.count());
        }
        switch (frame->op) {
        case Op::Ping:
            if (!writeFrame(Op::Pong, frame->body))
                return closeWith(lostText());
            continue;
        case Op::Close:
            return closeWith(
                frame->body.value(QStringLiteral("message")).toString(QStringLiteral("closed by Discord")));
        case Op::Frame:
            break;
        default:
            continue;
        }
        if (frame->body.value(QStringLiteral("nonce")).toString() != nonce)
            continue; // an event, or the late answer to an earlier call
        if (frame->body.value(QStringLiteral("evt")).toString() == QLatin1String("ERROR")) {
            const QJsonObject data = frame->body.value(QStringLiteral("data")).toObject();
            const QString message = data.value(QStringLiteral("message")).toString();
            // An empty string would read as success, so without a message the data itself is
            // returned, "{}" at the least.
            return message.isEmpty() ? QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))
                                     : message;
        }
        return {};
    }
}

bool DiscordIpcClient::writeFrame(Op op, const QJsonObject &body)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QByteArray frame(headerSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(op), frame.data());
    // Counts UTF-8 bytes, not characters; a body of 300 bytes goes out as 2C 01 00 00.
    qToLittleEndian<quint32>(quint32(json.size()), frame.data() + 4);
    frame += json;
    if (m_socket->write(frame) != frame.size())
        return false;
    // write() may only queue the bytes; this loop sends them without needing an event loop.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(answerLimit.count())))
            return false;
    }
    return true;
}

bool DiscordIpcClient::waitForBytes(qint64 count, QDeadlineTimer deadline)
{
    // Data can arrive in pieces, so one wakeup may not bring enough.
    while (m_socket->bytesAvailable() < count) {
        if (m_socket->state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return false;
        if (!m_socket->waitForReadyRead(remainingMs(deadline)) && m_socket->bytesAvailable() < count)
            return false;
    }
    return true;
}

std::optional<DiscordIpcClient::Frame> DiscordIpcClient::readFrame(QDeadlineTimer deadline)
{
    if (!waitForBytes(headerSize, deadline))
        return std::nullopt;
    char header[headerSize];
    // Peeked, not read: if the body does not arrive in time, the header stays in the buffer and
    // the next call starts at the same frame. With a body of 100 bytes, 108 must be there before
    // anything is taken out.
    m_socket->peek(header, headerSize);
    const auto op = qFromLittleEndian<quint32>(header);
    const auto length = qFromLittleEndian<quint32>(header + 4);
    if (length > maxFrameSize) {
        closeWith(QStringLiteral("Discord sent a frame of %1 bytes").arg(length));
        return std::nullopt;
    }
    if (!waitForBytes(headerSize + length, deadline))
        return std::nullopt;
    m_socket->skip(headerSize);
    const QByteArray json = m_socket->read(length);
    // Malformed JSON gives an empty object, which has no nonce and so matches no request.
    return Frame{Op(op), QJsonDocument::fromJson(json).object()};
}

QString DiscordIpcClient::lostText() const
{
    return QStringLiteral("connection to Discord lost: %1").arg(m_socket->errorString());
}

QString DiscordIpcClient::closeWith(const QString &reason)
{
    // The first reason is kept. m_closed must not be empty after this, since an empty one means
    // the connection is still in use.
    if (m_closed.isEmpty()) {
        m_closed = reason.isEmpty() ? QStringLiteral("the connection to Discord is closed") : reason;
        m_socket->abort();
    }
    return m_closed;
}

} // namespace vokarin
