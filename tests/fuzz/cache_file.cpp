// A cache file as a user, another copy of the client or a broken disk may
// have left it: written and read back through the cache's own file calls,
// parsed, and written out again. An input that starts with 0xff 0xNN makes a
// huge file: the rest, cut at its first zero byte into a head and a tail, is
// written as NN × 16 heads and as many tails (up to 256 KiB) ("[" and "]" nest that deep).
// The file's name is fuzzed too: the interface passes names as it likes.
#include "fuzzcheck.h"
#include "services/cache/cachefiles.h"
#include "services/cache/cachejson.h"

#include <QDir>
#include <QTemporaryDir>

using namespace vokarin;

namespace {

constexpr qsizetype maxFileSize = 256 << 10;

QByteArray fileContent(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || data[0] != 0xff)
        return fuzz::bytesOf(data, size);
    const qsizetype copies = qsizetype(data[1]) * 16;
    const QList<QByteArray> parts = fuzz::partsOf(data + 2, size - 2, 2);
    if ((parts.at(0).size() + parts.at(1).size()) * copies > maxFileSize)
        return fuzz::bytesOf(data + 2, size - 2);
    return parts.at(0).repeated(copies) + parts.at(1).repeated(copies);
}

void checkName(const QString &name)
{
    const std::optional<QString> relative = cacheRelativeName(name);
    if (!relative)
        return;
    FUZZ_CHECK(!relative->isEmpty() && !relative->startsWith(QLatin1Char('/')),
               "a name outside the cache folder");
    for (const QString &part : relative->split(QLatin1Char('/')))
        FUZZ_CHECK(!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."),
                   "a name that climbs or names a folder");
    FUZZ_CHECK(cacheRelativeName(*relative) == relative, "a cleaned name changes when cleaned again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // In memory where the system has it: every write is synced to disk.
    static const QTemporaryDir dataFolder(QDir(QStringLiteral("/dev/shm")).exists()
                                              ? QStringLiteral("/dev/shm/vokarin-fuzz-XXXXXX")
                                              : QDir::tempPath() + QStringLiteral("/vokarin-fuzz-XXXXXX"));
    static const QString fileName = QStringLiteral("animes.json");

    checkName(QString::fromUtf8(fuzz::bytesOf(data, std::min<std::size_t>(size, 256))));

    const QByteArray content = fileContent(data, size);
    FUZZ_CHECK(write_json(dataFolder.path(), fileName, content).ok(), "a write to the cache folder failed");
    const ReadResult read = read_json(dataFolder.path(), fileName);
    if (!read.ok()) {
        FUZZ_CHECK(!content.isValidUtf8(), "valid UTF-8 text was not read back");
        return 0;
    }
    const QByteArray &text = *read.value;
    FUZZ_CHECK(text.isValidUtf8() && (text == content || "\xef\xbb\xbf" + text == content),
               "the file was read back changed");

    const std::optional<QJsonValue> value = parseCacheJson(text);
    if (!value)
        return 0;
    // Whatever was read is written as a file that reads back as the same
    // value, and that file is written again byte for byte.
    const QByteArray written = toCacheJson(*value);
    FUZZ_CHECK(written.isValidUtf8(), "a cache file written as invalid UTF-8");
    QString error;
    const std::optional<QJsonValue> again = parseCacheJson(written, &error);
    FUZZ_CHECK(again.has_value(), "the client wrote a cache file it cannot read");
    // Qt 6.4 reads a key that starts with a raw U+FEFF without it (its UTF-8
    // decoder takes the character for a byte-order mark): such a key comes
    // back changed, through Qt's reader, not through the cache's writer.
    if (text.contains("\xef\xbb\xbf"))
        return 0;
    FUZZ_CHECK(*again == *value, "a value changed on its way through the cache file");
    FUZZ_CHECK(toCacheJson(*again) == written, "writing a value twice gives different files");
    return 0;
}
