// Copies started together claim the single instance through the real local
// socket: exactly one stays up and every other one hands its arguments to it,
// also when a copy that crashed left its socket behind. The copies are a small
// program that claims the instance as the client does: ten whole clients at
// once would not start in time on two cores.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kCopies = 10;
// The copies' start-ups overlap differently each time: one start alone often
// misses the moment where two of them race.
constexpr int kRounds = 10;

// What a crashed copy leaves: a socket file that nobody listens on.
bool leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    qstrcpy(address.sun_path, encoded.constData());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

} // namespace

class TestInstanceClaim : public QObject {
    Q_OBJECT

    void startTogether(bool deadSocket);

private Q_SLOTS:
    void copiesStartedTogether_data()
    {
        QTest::addColumn<bool>("deadSocket");
        QTest::newRow("nothing runs yet") << false;
        QTest::newRow("a crashed copy left its socket") << true;
    }
    void copiesStartedTogether()
    {
        QFETCH(bool, deadSocket);
        for (int round = 0; round < kRounds && !QTest::currentTestFailed(); ++round)
            startTogether(deadSocket);
    }
};

void TestInstanceClaim::startTogether(bool deadSocket)
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (deadSocket)
        QVERIFY(leaveDeadSocket(runtime.filePath(QStringLiteral("net.vokarin.papp.instance"))));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString peer = qEnvironmentVariable("VOKARIN_BIN_DIR") + QStringLiteral("/instancepeer");
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->setProcessEnvironment(env);
        copies.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    for (int i = 0; i < kCopies; ++i)
        copies[i]->start(peer, {QStringLiteral("copy-%1").arg(i)});

    QStringList output(kCopies);
    auto read = [&] {
        for (int i = 0; i < kCopies; ++i)
            output[i] += QString::fromUtf8(copies[i]->readAllStandardOutput());
    };
    auto claimed = [&] {
        QList<int> found;
        for (int i = 0; i < kCopies; ++i)
            if (output[i].startsWith(QLatin1String("claimed\n")))
                found << i;
        return found;
    };
    // Every copy has either left or claimed the instance.
    auto settled = [&] {
        read();
        for (int i = 0; i < kCopies; ++i)
            if (copies[i]->state() != QProcess::NotRunning &&
                !output[i].startsWith(QLatin1String("claimed\n")))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);

    const QList<int> owners = claimed();
    QCOMPARE(owners.size(), 1);
    const int owner = owners.first();
    QStringList expected{QStringLiteral("claimed")};
    for (int i = 0; i < kCopies; ++i) {
        if (i == owner)
            continue;
        QCOMPARE(copies[i]->state(), QProcess::NotRunning);
        QCOMPARE(copies[i]->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copies[i]->exitCode(), 0);
        expected << QStringLiteral("handed over: copy-%1").arg(i);
    }
    QCOMPARE(copies[owner]->state(), QProcess::Running);
    auto received = [&] {
        read();
        QStringList lines = output[owner].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() > 1)
            std::sort(lines.begin() + 1, lines.end());
        return lines;
    };
    std::sort(expected.begin() + 1, expected.end());
    QTRY_COMPARE_WITH_TIMEOUT(received(), expected, 10000);
}

QTEST_GUILESS_MAIN(TestInstanceClaim)
#include "tst_instanceclaim.moc"
