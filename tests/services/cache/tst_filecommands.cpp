// read_json and write_json as the interface calls them: through CacheFiles,
// on a real disk under a temporary data folder.

#include "services/cache/cachefiles.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace vokarin;

namespace {

// The tests compare this text exactly. In failures() it also serves as the answer that must not
// appear when the file exists but can't be read or written.
const QString notFound = QStringLiteral("Файл не найден");
const QString refused = QStringLiteral("Имя файла ведёт за пределы папки cache");

// A file that can't be opened gives "<missing>", so it can't be mistaken for an empty file, which
// gives zero bytes. The "empty text" row of writeThenRead depends on that difference.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Puts bytes on disk without going through CacheFiles, so a test can set up content the cache
// would not have written itself. The result of mkpath is not looked at: if the folder could not be
// made, the open fails and the caller gets false. The file is closed on return, so the bytes are
// there for the next read.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Drives CacheFiles against a fresh temporary home for each test row and checks both the answers
// it gives and what is really on disk. init() sets up the folder and the CacheFiles object, read()
// and write() turn the asynchronous calls into blocking ones, and contents() and writeRaw() reach
// the disk independently. The last two tests keep the tasks unawaited instead, because they are
// about the order in which overlapping calls take effect.
class TestFileCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // A path inside m_home that init() doesn't create. escapesAreRefused relies on this: if the
    // folder exists afterwards, a refused call made it.
    QString m_dataFolder;
    std::unique_ptr<CacheFiles> m_files;

    // Without a name this is the cache folder itself, with a trailing slash.
    QString cachePath(const QString &name = {}) const { return m_dataFolder + "/cache/" + name; }

    // Replaces the CacheFiles object that init() made. failures() passes an empty string here to
    // stand for a system that gives no data folder.
    void useDataFolder(const QString &folder) { m_files = std::make_unique<CacheFiles>(folder); }

    // waitFor runs an event loop until the task has finished, so the caller gets a plain result
    // although the work is done elsewhere.
    ReadResult read(const QString &name) { return QCoro::waitFor(m_files->read(name)); }
    WriteResult write(const QString &name, const QByteArray &data)
    {
        return QCoro::waitFor(m_files->write(name, data));
    }

private Q_SLOTS:
    // Qt Test runs this before each data row as well as before each plain test, so no row sees
    // files left by another.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        m_dataFolder = m_home->filePath("net.vokarin.papp");
        useDataFolder(m_dataFolder);
    }

    void dataFolderFollowsTheUsersDataHome()
    {
        // The variable stays set for the rest of the process. The other tests are not affected,
        // since they hand their folder to CacheFiles directly.
        qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
        QCOMPARE(applicationDataFolder("net.vokarin.papp"), m_dataFolder);
    }

    void readOfANameNeverWritten()
    {
        const ReadResult result = read("animes.json");
        QVERIFY(!result.ok());
        QCOMPARE(result.error, notFound);
        // The cache folder is made on the way, and left empty.
        QVERIFY(QFileInfo(cachePath()).isDir());
        QVERIFY(QDir(cachePath()).isEmpty());
    }

    void writeThenRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("plain") << "animes.json" << QByteArray("[\n  1\n]") << "animes.json";
        // The four bytes must come back as four: a text-mode write or an added newline would
        // change the count.
        QTest::newRow("no final newline added, CRLF kept") << "a.json" << QByteArray("{\r\n}") << "a.json";
        QTest::newRow("empty text") << "empty.json" << QByteArray("") << "empty.json";
        QTest::newRow("non-ASCII") << "u.json" << QStringLiteral("{\"t\": \"Ёжик 🦔\"}").toUtf8()
                                   << "u.json";
        QTest::newRow("sub-folders are made")
            << "sub/deeper/x.json" << QByteArray("[]") << "sub/deeper/x.json";
        // The name on disk differs from the name asked for: "sub/.." cancels out and leaves
        // "b.json" directly in the cache folder.
        QTest::newRow("dot and .. that stay inside") << "./sub/../b.json" << QByteArray("1") << "b.json";
        // On Linux a backslash is a legal character in a file name, so without conversion this
        // would be one file called "sub\c.json" and the lookup of "sub/c.json" would give
        // "<missing>".
        QTest::newRow("backslash separates folders") << "sub\\c.json" << QByteArray("2") << "sub/c.json";
    }
    void writeThenRead()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, onDisk);
        const WriteResult written = write(name, data);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QVERIFY(written.error.isEmpty());
        // The disk is checked apart from read(), so that a change made by write() and undone by
        // read() would still show.
        QCOMPARE(contents(cachePath(onDisk)), data);
        // Reads under the name as given, not the tidied one, so both calls must resolve it to the
        // same file.
        const ReadResult back = read(name);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(*back.value, data);
    }

    // A byte-order mark is no part of the text: a file that starts with one
    // reads as the text after it.
    void byteOrderMarkIsDropped()
    {
        QVERIFY(writeRaw(cachePath("bom.json"), "\xef\xbb\xbf[\"Ёж\"]"));
        const ReadResult back = read("bom.json");
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(*back.value, QStringLiteral("[\"Ёж\"]").toUtf8());
    }

    void shorterTextOverALongerFile()
    {
        // If the second write did not shorten the file, "[]" would be followed by 9998 leftover
        // "x" bytes.
        QVERIFY(write("home_0.json", QByteArray(10000, 'x')).ok());
        QVERIFY(write("home_0.json", "[]").ok());
        QCOMPARE(contents(cachePath("home_0.json")), QByteArray("[]"));
        QCOMPARE(*read("home_0.json").value, QByteArray("[]"));
        // Nothing is left beside the file.
        QCOMPARE(QDir(cachePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"home_0.json"});
    }

    // Names that would reach outside the cache folder are refused before
    // anything is made, read or written.
    void escapesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // The placeholder is filled in by the test body, because Qt Test calls this data function
        // before init() has made the folder for the row.
        QTest::newRow("absolute") << "{HOME}/outside.json";
        QTest::newRow("root") << "/outside.json";
        QTest::newRow("parent") << "../outside.json";
        QTest::newRow("parent after a sub-folder") << "sub/../../outside.json";
        QTest::newRow("backslash parent") << "..\\outside.json";
        // Both separators have to be understood together: the name goes into "sub", back out, and
        // then one step above the cache folder. Splitting on "/" alone would see a single "..",
        // after a folder oddly named "sub\..\".
        QTest::newRow("mixed separators") << "sub\\..\\../outside.json";
        // Climbs to the data folder and then enters a folder with the data folder's own name, so
        // the result is still outside "cache".
        QTest::newRow("mixed separators 2") << "sub/..\\..\\net.vokarin.papp/outside.json";
        // Drive and share names are refused on every platform the test runs on, including those
        // where a colon is an ordinary character.
        QTest::newRow("drive") << "C:\\outside.json";
        QTest::newRow("drive-relative") << "C:outside.json";
        QTest::newRow("share") << "\\\\server\\share\\outside.json";
        // Stays inside by the count of "..", but what remains names the folder and no file in it.
        QTest::newRow("the cache folder itself") << "sub/..";
        QTest::newRow("empty") << "";
    }
    void escapesAreRefused()
    {
        QFETCH(QString, name);
        name.replace("{HOME}", m_home->path());
        // A target with known content: a read that got through would return "old", and a write
        // that got through would leave "new".
        QVERIFY(writeRaw(m_home->filePath("outside.json"), "old"));

        const WriteResult written = write(name, "new");
        QVERIFY(!written.ok());
        QCOMPARE(written.error, refused);
        const ReadResult readBack = read(name);
        QVERIFY(!readBack.ok());
        QCOMPARE(readBack.error, refused);

        QCOMPARE(contents(m_home->filePath("outside.json")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(m_dataFolder)); // not even the cache folder
        // Looks at the whole temporary home, so a stray file under some other name would show as
        // well.
        QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"outside.json"});
    }

    void failures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // empty: the system's own text
        QTest::newRow("no data folder, read") << "no data folder"
                                              << "read"
                                              << "a.json"
                                              << "Не удалось получить путь к AppData";
        QTest::newRow("no data folder, write") << "no data folder"
                                               << "write"
                                               << "a.json"
                                               << "Не удалось получить путь к AppData";
        // With a plain file where the data folder belongs, no "cache" folder can be made beneath
        // it.
        QTest::newRow("cache folder blocked, read") << "data folder is a file"
                                                    << "read"
                                                    << "a.json"
                                                    << "Не удалось создать папку cache";
        QTest::newRow("cache folder blocked, write") << "data folder is a file"
                                                     << "write"
                                                     << "a.json"
                                                     << "Не удалось создать папку cache";
        QTest::newRow("read of a folder") << "sub is a folder"
                                          << "read"
                                          << "sub"
                                          << "";
        QTest::newRow("write over a folder") << "sub is a folder"
                                             << "write"
                                             << "sub"
                                             << "";
        QTest::newRow("parent is a file") << "x.json is a file"
                                          << "write"
                                          << "x.json/y.json"
                                          << "";
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The file opens normally, so the
        // failure has to come from checking its content.
        QTest::newRow("not UTF-8") << "x.json is not UTF-8"
                                   << "read"
                                   << "x.json"
                                   << "";
    }
    void failures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, call);
        QFETCH(QString, name);
        QFETCH(QString, error);
        // Brings about the situation named in the row. The folder or file has to be in place
        // before the call below.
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

        const QString result = call == "read" ? read(name).error : write(name, "[]").error;
        QVERIFY(!result.isEmpty());
        // Where the system supplies the wording, the test asks for some text other than "not
        // found", which would be misleading for a file that is there.
        if (error.isEmpty())
            QVERIFY(result != notFound);
        else
            QCOMPARE(result, error);
        // Failing to create "x.json/y.json" must not replace or empty the file that stands in the
        // way.
        if (situation == "x.json is a file")
            QCOMPARE(contents(cachePath("x.json")), QByteArray("[]"));
    }

    // Calls on one file are answered in the order they were made, although
    // each waits for a worker; calls on other files do not hold them up.
    void orderPerFile()
    {
        // Holding the tasks without awaiting them lets the calls pile up, 80 writes and then two
        // reads, so that their order is really put to the test.
        std::vector<QCoro::Task<WriteResult>> calls;
        for (int i = 0; i < 40; ++i) {
            calls.push_back(m_files->write("animes.json", QByteArray::number(i)));
            // Other spellings of one file take turns with each other.
            calls.push_back(m_files->write(i % 2 ? "./users.json" : "users.json", QByteArray::number(-i)));
        }
        // Both reads are requested before the writes have been waited for. They must give the last
        // values, 39 and -39, and a smaller number would mean that a read had overtaken a write.
        QCoro::Task<ReadResult> lastAnimes = m_files->read("animes.json");
        QCoro::Task<ReadResult> lastUsers = m_files->read("sub/../users.json");
        // The disk work is not done on the caller's thread.
        QVERIFY(!calls.back().isReady());
        for (auto &call : calls)
            QVERIFY(QCoro::waitFor(call).ok());
        QCOMPARE(*QCoro::waitFor(lastAnimes).value, QByteArray("39"));
        QCOMPARE(*QCoro::waitFor(lastUsers).value, QByteArray("-39"));
    }

    // Jobs run on the file's worker, never on the calling thread, and keep
    // their turn among reads and writes of the same file.
    void jobsTakeTheirTurn()
    {
        QVERIFY(write("a.json", "1").ok());
        // Returns the thread it ran on together with what it read, so one job shows both where it
        // ran and when.
        auto readOnWorker = [](const CacheFile &file) {
            return std::make_pair(QThread::currentThread(), file.read());
        };
        // The job sits between two writes and must see "2". Seeing "1" would mean it ran ahead of
        // the first write, and "3" that it ran after the second.
        QCoro::Task<WriteResult> before = m_files->write("a.json", "2");
        auto job = m_files->run("a.json", readOnWorker);
        QCoro::Task<WriteResult> after = m_files->write("a.json", "3");
        // The job is awaited first, although a write was requested before it; the order of waiting
        // must not matter for the order of the work.
        const auto [thread, seen] = QCoro::waitFor(job);
        QVERIFY(thread != QThread::currentThread());
        QCOMPARE(*seen.value, QByteArray("2"));
        QVERIFY(QCoro::waitFor(before).ok());
        QVERIFY(QCoro::waitFor(after).ok());
        QCOMPARE(contents(cachePath("a.json")), QByteArray("3"));
    }
};

// Creates a QCoreApplication, which gives waitFor its event loop without needing a display.
QTEST_GUILESS_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
