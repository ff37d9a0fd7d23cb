// read_json and write_json as the interface calls them: through the dispatcher,
// on a real disk under a temporary data folder.

#include "cachefiles.h"
#include "commanddispatcher.h"
#include "discordrpc.h"
#include "hostcommands.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vokarin;

namespace {

// Used both ways: a name that was not written must give this text, while failures() checks that
// other read errors are not passed off as a missing file.
const QString notFound = QStringLiteral("Файл не найден");
const QString refused = QStringLiteral("Имя файла ведёт за пределы папки cache");

// The marker keeps an unreadable file apart from an empty one, which the "empty text" row depends
// on. The file is opened without text mode, so line endings are compared as they are on disk.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Prepares files behind the commands' back. QFile does not create parent folders, so they are made
// first.
bool writeRaw(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Every case and every data row starts with a new home folder, host and dispatcher from init().
// The members are destroyed in reverse order: the dispatcher with its registered commands, then
// the host, then the Discord client the host was given.
class TestFileCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_dataFolder;
    DiscordRPC m_discord; // never connected: these tests do not need it
    std::unique_ptr<HostCommands> m_host;
    std::unique_ptr<CommandDispatcher> m_commands;

    // Without a name this gives the cache folder itself, with a slash at the end.
    QString cachePath(const QString &name = {}) const { return m_dataFolder + "/cache/" + name; }

    void useDataFolder(const QString &folder) {
        // The dispatcher is replaced first, which drops the old registrations before the host they
        // belong to is destroyed on the next line.
        m_commands = std::make_unique<CommandDispatcher>();
        m_host = std::make_unique<HostCommands>(folder, m_discord);
        m_host->registerWith(*m_commands);
    }

    // waitFor runs the event loop until the command has answered, so tests can be written as
    // straight steps. orderPerFile() calls invoke() directly instead, because it needs many calls
    // under way at once.
    CommandResult read(const QString &name) {
        return QCoro::waitFor(m_commands->invoke("read_json", {{"filename", name}}));
    }
    CommandResult write(const QString &name, const QString &data) {
        return QCoro::waitFor(m_commands->invoke("write_json", {{"filename", name}, {"data", data}}));
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Only the path is set. The folder is not created, and escapesAreRefused() relies on that
        // to show that a refused name makes nothing.
        m_dataFolder = m_home->filePath("net.vokarin.papp");
        useDataFolder(m_dataFolder);
    }

    void dataFolderFollowsTheUsersDataHome() {
        // The change lasts for the rest of the process. The other cases hand their folder to
        // HostCommands explicitly and do not depend on it.
        qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
        QCOMPARE(applicationDataFolder("net.vokarin.papp"), m_dataFolder);
    }

    void readOfANameNeverWritten() {
        const CommandResult result = read("animes.json");
        QVERIFY(!result.ok);
        QCOMPARE(result.error, notFound);
        // The cache folder is made on the way, and left empty.
        QVERIFY(QFileInfo(cachePath()).isDir());
        QVERIFY(QDir(cachePath()).isEmpty());
    }

    void writeThenRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("data");
        // The place below the cache folder where the text must land once the name has been
        // resolved; it differs from the name in the last two rows.
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("plain") << "animes.json"
                               << "[\n  1\n]"
                               << "animes.json";
        QTest::newRow("no final newline added, CRLF kept") << "a.json"
                                                           << "{\r\n}"
                                                           << "a.json";
        QTest::newRow("empty text") << "empty.json"
                                    << ""
                                    << "empty.json";
        // The hedgehog lies outside the basic plane: two UTF-16 units in a QString and four bytes
        // in UTF-8, so a conversion working unit by unit would break it.
        QTest::newRow("non-ASCII") << "u.json" << QStringLiteral("{\"t\": \"Ёжик 🦔\"}") << "u.json";
        QTest::newRow("sub-folders are made") << "sub/deeper/x.json"
                                              << "[]"
                                              << "sub/deeper/x.json";
        // "sub" and ".." cancel out, leaving b.json directly in the cache folder. A name may
        // contain ".." as long as the result stays inside.
        QTest::newRow("dot and .. that stay inside") << "./sub/../b.json"
                                                     << "1"
                                                     << "b.json";
        // On Linux a backslash is an ordinary character in a file name. Without translation this
        // would create one file called sub\c.json instead of c.json in a folder.
        QTest::newRow("backslash separates folders") << "sub\\c.json"
                                                     << "2"
                                                     << "sub/c.json";
    }
    void writeThenRead() {
        QFETCH(QString, name);
        QFETCH(QString, data);
        QFETCH(QString, onDisk);
        const CommandResult written = write(name, data);
        QVERIFY2(written.ok, qPrintable(written.error));
        QVERIFY(written.value.isNull());
        // The bytes are checked on disk before reading back, because an encoding mistake made
        // alike in both directions would cancel out in a round trip.
        QCOMPARE(contents(cachePath(onDisk)), data.toUtf8());
        // Reads under the name as given, not the resolved one, so both commands must resolve it in
        // the same way.
        const CommandResult back = read(name);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.value.toString(), data);
    }

    void shorterTextOverALongerFile() {
        // If the second write did not truncate the file, 9998 of the 10000 characters would remain
        // after the two new ones.
        QVERIFY(write("home_0.json", QString(10000, 'x')).ok);
        QVERIFY(write("home_0.json", "[]").ok);
        QCOMPARE(contents(cachePath("home_0.json")), QByteArray("[]"));
        QCOMPARE(read("home_0.json").value.toString(), "[]");
        // Nothing is left beside the file.
        QCOMPARE(QDir(cachePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"home_0.json"});
    }

    // Names that would reach outside the cache folder are refused before
    // anything is made, read or written.
    void escapesAreRefused_data() {
        QTest::addColumn<QString>("name");
        // The data function runs before init() has made the row's home folder, so a placeholder
        // stands here and the test body fills in the path.
        QTest::newRow("absolute") << "{HOME}/outside.json";
        QTest::newRow("root") << "/outside.json";
        QTest::newRow("parent") << "../outside.json";
        // The first ".." only cancels "sub"; the second one leaves the cache folder. A check of
        // the beginning of the name alone would let this through.
        QTest::newRow("parent after a sub-folder") << "sub/../../outside.json";
        QTest::newRow("backslash parent") << "..\\outside.json";
        QTest::newRow("mixed separators") << "sub\\..\\../outside.json";
        QTest::newRow("mixed separators 2") << "sub/..\\..\\net.vokarin.papp/outside.json";
        QTest::newRow("drive") << "C:\\outside.json";
        // A valid plain file name on Linux, but relative to a drive on Windows; it is refused
        // regardless of the platform.
        QTest::newRow("drive-relative") << "C:outside.json";
        QTest::newRow("share") << "\\\\server\\share\\outside.json";
        // Resolves to the cache folder with no file name left, so being inside the folder is not
        // enough.
        QTest::newRow("the cache folder itself") << "sub/..";
        QTest::newRow("empty") << "";
    }
    void escapesAreRefused() {
        QFETCH(QString, name);
        name.replace("{HOME}", m_home->path());
        // The file exists beforehand so that a read that got out would have something to return
        // and a write something to overwrite.
        QVERIFY(writeRaw(m_home->filePath("outside.json"), "old"));

        const CommandResult written = write(name, "new");
        QVERIFY(!written.ok);
        QCOMPARE(written.error, refused);
        const CommandResult readBack = read(name);
        QVERIFY(!readBack.ok);
        QCOMPARE(readBack.error, refused);

        QCOMPARE(contents(m_home->filePath("outside.json")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(m_dataFolder)); // not even the cache folder
        // Hidden entries are included, so the listing shows that the refused calls created nothing
        // else in the home folder.
        QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"outside.json"});
    }

    void failures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // empty: the system's own text
        // The situation is matched word for word in failures(); a spelling that matches no branch
        // would prepare nothing.
        QTest::newRow("no data folder, read") << "no data folder"
                                              << "read_json"
                                              << "a.json"
                                              << "Не удалось получить путь к AppData";
        QTest::newRow("no data folder, write") << "no data folder"
                                               << "write_json"
                                               << "a.json"
                                               << "Не удалось получить путь к AppData";
        // A file stands where the data folder should be, so no cache folder can be created below
        // it.
        QTest::newRow("cache folder blocked, read") << "data folder is a file"
                                                    << "read_json"
                                                    << "a.json"
                                                    << "Не удалось создать папку cache";
        QTest::newRow("cache folder blocked, write") << "data folder is a file"
                                                     << "write_json"
                                                     << "a.json"
                                                     << "Не удалось создать папку cache";
        QTest::newRow("read of a folder") << "sub is a folder"
                                          << "read_json"
                                          << "sub"
                                          << "";
        QTest::newRow("write over a folder") << "sub is a folder"
                                             << "write_json"
                                             << "sub"
                                             << "";
        QTest::newRow("parent is a file") << "x.json is a file"
                                          << "write_json"
                                          << "x.json/y.json"
                                          << "";
        // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so the read must fail instead of
        // returning text with replaced characters.
        QTest::newRow("not UTF-8") << "x.json is not UTF-8"
                                   << "read_json"
                                   << "x.json"
                                   << "";
    }
    void failures() {
        QFETCH(QString, situation);
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, error);
        if (situation == "no data folder")
            useDataFolder(QString());
        else if (situation == "data folder is a file")
            QVERIFY(writeRaw(m_dataFolder, "a file"));
        else if (situation == "sub is a folder")
            QVERIFY(QDir().mkpath(cachePath("sub")));
        else if (situation == "x.json is a file")
            QVERIFY(writeRaw(cachePath("x.json"), "[]"));
        else if (situation == "x.json is not UTF-8")
            QVERIFY(writeRaw(cachePath("x.json"), "[\"\xff\xfe\"]"));

        const CommandResult result = command == "read_json" ? read(name) : write(name, "[]");
        QVERIFY(!result.ok);
        // The system's wording varies, so it only has to be present and must differ from the "not
        // found" text: something does exist at that path, and the caller must not take it for a
        // name without data.
        if (error.isEmpty()) {
            QVERIFY(!result.error.isEmpty());
            QVERIFY(result.error != notFound);
        } else {
            QCOMPARE(result.error, error);
        }
        // The refused write needed x.json to be a folder; the file must survive the attempt with
        // its contents.
        if (situation == "x.json is a file")
            QCOMPARE(contents(cachePath("x.json")), QByteArray("[]"));
    }

    // Calls on one file are answered in the order they were sent, although
    // each waits for a worker; calls on other files do not hold them up.
    void orderPerFile() {
        std::vector<QCoro::Task<CommandResult>> calls;
        // Writes to two files alternate, 80 in all. The last values are 39 and -39, and they
        // remain only if the writes to each file keep the order in which they were sent.
        for (int i = 0; i < 40; ++i) {
            calls.push_back(m_commands->invoke("write_json",
                                               {{"filename", "animes.json"}, {"data", QString::number(i)}}));
            calls.push_back(m_commands->invoke("write_json",
                                               {{"filename", "users.json"}, {"data", QString::number(-i)}}));
        }
        // Sent before a single write has been waited for. It returns 39 only if it queues behind
        // the 40 writes to the same file.
        auto last = m_commands->invoke("read_json", {{"filename", "animes.json"}});
        // The disk work is not done on the caller's thread.
        QVERIFY(!calls.back().isReady());
        // Waiting runs the event loop, which lets finished disk work complete the other pending
        // calls as well.
        for (auto &call : calls)
            QVERIFY(QCoro::waitFor(call).ok);
        QCOMPARE(QCoro::waitFor(last).value.toString(), "39");
        QCOMPARE(read("users.json").value.toString(), "-39");
    }
};

// No window is needed, but the application object is: waitFor depends on its event loop.
QTEST_GUILESS_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
