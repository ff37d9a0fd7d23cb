// The record caches' merges over whatever the file holds (a list of records,
// of anything, or no list) and whatever the service sent. Input: the file's
// text, a zero byte, the service's value (one record, or a list for the list
// merge). A merge never loses a record it should keep, never keeps twice what
// it replaced, and always gives a file that reads back as what was merged.
#include "fuzzcheck.h"
#include "services/cache/cachejson.h"
#include "services/cache/recordmerge.h"

#include <QJsonObject>

using namespace vokarin;

namespace {

QJsonValue fieldOf(const QJsonValue &record, const QString &field)
{
    return record.toObject().value(field);
}

bool holds(const QJsonArray &records, const QString &field, const QJsonValue &key)
{
    for (const QJsonValue &entry : records) {
        if (records::sameValue(fieldOf(entry, field), key))
            return true;
    }
    return false;
}

void checkWritable(const QJsonArray &merged)
{
    const std::optional<QJsonValue> back = parseCacheJson(toCacheJson(merged));
    FUZZ_CHECK(back && back->isArray() && back->toArray() == merged,
               "a merge gave a file that does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = fuzz::partsOf(data, size, 2);
    const QJsonArray records = records::listOf(parseCacheJson(parts.at(0)));
    const std::optional<QJsonValue> sent = parseCacheJson(parts.at(1));
    if (!sent)
        return 0;
    // Users are also looked up by name; the anime and users by id.
    const QString field = size % 2 ? QStringLiteral("username") : QStringLiteral("id");
    const QJsonValue key = fieldOf(*sent, field);

    FUZZ_CHECK(records::sameValue(key, key), "a value differs from itself");
    const QJsonValue found = records::firstMatch(records, field, key);
    if (holds(records, field, key))
        FUZZ_CHECK(records.contains(found) && records::sameValue(fieldOf(found, field), key),
                   "the look-up found another record");
    else
        FUZZ_CHECK(found.isNull(), "the look-up found a record the list does not hold");

    // One record refreshed: every other entry stays, in order, and the record
    // is there once, at the end.
    const QJsonArray replaced = records::replaced(records, *sent, field);
    FUZZ_CHECK(!replaced.isEmpty() && replaced.last() == *sent, "the refreshed record is not at the end");
    qsizetype kept = 0;
    for (const QJsonValue &entry : records) {
        if (records::sameValue(fieldOf(entry, field), key))
            continue;
        FUZZ_CHECK(kept < replaced.size() - 1 && replaced.at(kept) == entry,
                   "a merge lost or moved a record");
        ++kept;
    }
    FUZZ_CHECK(kept == replaced.size() - 1, "a merge kept what it replaced");
    checkWritable(replaced);

    // A list merged in: the new entries first, then every record as it was.
    if (sent->isArray()) {
        const QJsonArray incoming = sent->toArray();
        const QJsonArray merged = records::withNew(records, incoming, field);
        FUZZ_CHECK(merged.size() >= records.size(), "a list merge lost records");
        const qsizetype added = merged.size() - records.size();
        qsizetype unheld = 0;
        for (const QJsonValue &entry : incoming)
            unheld += holds(records, field, fieldOf(entry, field)) ? 0 : 1;
        FUZZ_CHECK(added == unheld, "a list merge added the wrong number of records");
        for (qsizetype i = 0; i < records.size(); ++i)
            FUZZ_CHECK(merged.at(added + i) == records.at(i), "a list merge changed a held record");
        for (qsizetype i = 0; i < added; ++i)
            FUZZ_CHECK(!holds(records, field, fieldOf(merged.at(i), field)),
                       "a list merge added a record already held");
        checkWritable(merged);
    }
    return 0;
}
