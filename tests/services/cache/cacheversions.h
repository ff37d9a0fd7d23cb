#pragma once

#include <QString>

namespace vokarin::test {

/// Version `k` of a large cache file: a JSON array whose size changes from
/// version to version, so that a torn file never passes for a whole one.
inline QString cacheVersion(int k)
{
    const int records = 6000 + (k % 4) * 3000;
    QString text = QStringLiteral("[\n");
    text.reserve(records * 120);
    for (int i = 0; i < records; ++i) {
        text += QStringLiteral(
                    "  {\n    \"id\": %1,\n    \"version\": %2,\n    \"title\": \"Запись %1 версии %2\"\n  }")
                    .arg(i)
                    .arg(k);
        text += i + 1 < records ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    text += QLatin1Char(']');
    return text;
}

} // namespace vokarin::test
