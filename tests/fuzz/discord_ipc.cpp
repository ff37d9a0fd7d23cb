// What the Discord application (or anything listening on its socket) sends
// back: the input is the byte stream a peer on the IPC socket writes before it
// stops sending. The client must come back within its time limit, and must
// never take a stream that could not have answered it for a success.
#include "fuzzcheck.h"
#include "services/presence/discordipc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vokarin;
using namespace std::chrono_literals;

namespace {

constexpr auto connectLimit = 2000ms;

// A listening socket of the harness's own, so that the peer is plain POSIX
// code in a thread and does not depend on the Qt code under test. The thread
// lives as long as the process: one thread per input made the run wait on the
// scheduler more than on the code.
class Peer {
public:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("discord-ipc-0"));

    Peer()
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        FUZZ_CHECK(native.size() < qsizetype(sizeof address.sun_path), "the socket path is too long");
        std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
        FUZZ_CHECK(::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::listen(m_listener, 4) == 0,
                   "cannot listen on the peer's socket");
        std::thread([this] { serve(); }).detach();
    }

    /// What the peer sends to the next client that connects.
    void setStream(QByteArray stream)
    {
        const std::lock_guard lock(m_mutex);
        m_stream = std::move(stream);
    }

private:
    // Each client gets the stream set before it connected; the peer then
    // stops sending and reads what the client writes until it hangs up.
    [[noreturn]] void serve()
    {
        for (;;) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray stream;
            {
                const std::lock_guard lock(m_mutex);
                stream = m_stream;
            }
            qsizetype sent = 0;
            while (sent < stream.size()) {
                const ssize_t n =
                    ::send(client, stream.constData() + sent, std::size_t(stream.size() - sent), 0);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::shutdown(client, SHUT_WR);
            char sink[4096];
            while (::recv(client, sink, sizeof sink, 0) > 0) {
            }
            ::close(client);
        }
    }

    int m_listener = -1;
    std::mutex m_mutex;
    QByteArray m_stream;
};

Peer *peer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static Peer listening;
    peer = &listening;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    peer->setStream(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    QElapsedTimer clock;
    clock.start();
    {
        std::unique_ptr<DiscordIpcClient> client =
            DiscordIpcClient::connect(QStringLiteral("1234567890"), {peer->path}, connectLimit);
        FUZZ_CHECK(clock.elapsed() < (connectLimit + 3000ms).count(),
                   "the handshake outlived its time limit");
        if (client) {
            const QJsonObject activity{{QStringLiteral("details"), QStringLiteral("Смотрит")}};
            // The answer carries the call's fresh nonce, which no stream sent
            // before the call can hold: every outcome here is a failure.
            const QString outcome = client->setActivity(activity, 4242);
            FUZZ_CHECK(!outcome.isEmpty(), "an activity was taken as set without Discord's answer");
            // A connection once closed stays closed, with the same reason.
            if (!outcome.startsWith(QLatin1String("Discord did not answer")))
                FUZZ_CHECK(client->setActivity(activity, 4242) == outcome, "a closed connection came back");
        }
    }
    return 0;
}
