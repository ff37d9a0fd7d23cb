#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: a property that does not hold is a finding
// like a crash, so it aborts with the property's text (libFuzzer then keeps
// the input; the replay test fails on it).
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n", __FILE__, __LINE__, what);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace vokarin::fuzz {

/// The input as bytes, without a copy.
inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// The input cut into at most `count` parts at a zero byte, so that one input
/// carries several values (a key and a signature, two versions, …); missing
/// parts are empty.
inline QList<QByteArray> partsOf(const std::uint8_t *data, std::size_t size, int count)
{
    QList<QByteArray> parts;
    QByteArrayView rest(reinterpret_cast<const char *>(data), qsizetype(size));
    while (parts.size() + 1 < count) {
        const qsizetype zero = rest.indexOf('\0');
        if (zero < 0)
            break;
        parts << rest.first(zero).toByteArray();
        rest = rest.sliced(zero + 1);
    }
    parts << rest.toByteArray();
    while (parts.size() < count)
        parts << QByteArray();
    return parts;
}

} // namespace vokarin::fuzz
