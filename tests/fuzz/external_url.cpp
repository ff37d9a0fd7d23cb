// An address the interface asks to open: from a service record, a
// description, a deep link. Only addresses under the allowed prefixes may
// reach the system's handler.
#include "fuzzcheck.h"
#include "platform/externalurlpolicy.h"

using namespace vokarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<QUrl> prefixes{QUrl(QStringLiteral("https://vokarin.net/")),
                                      QUrl(QStringLiteral("https://4k.vokarin.net/")),
                                      QUrl(QStringLiteral("http://127.0.0.1:47613/web/"))};
    static const ExternalUrlPolicy policy(prefixes);

    const QString candidate = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<QUrl> allowed = policy.check(candidate);
    if (!allowed)
        return 0;
    FUZZ_CHECK(allowed->isValid() && allowed->userInfo().isEmpty(),
               "an allowed address is invalid or carries a user");
    bool under = false;
    for (const QUrl &prefix : prefixes) {
        under = under ||
                (allowed->scheme().compare(prefix.scheme(), Qt::CaseInsensitive) == 0 &&
                 allowed->host().compare(prefix.host(), Qt::CaseInsensitive) == 0 &&
                 allowed->path(QUrl::FullyDecoded).startsWith(prefix.path()) &&
                 !allowed->path(QUrl::FullyDecoded).split(QLatin1Char('/')).contains(QStringLiteral("..")));
    }
    FUZZ_CHECK(under, "an address outside every prefix was allowed");
    // What is opened is the address as the system's handler reads it: read
    // again, it is allowed and the same.
    const std::optional<QUrl> again = policy.check(allowed->toString(QUrl::FullyEncoded));
    FUZZ_CHECK(again && again->toString(QUrl::FullyEncoded) == allowed->toString(QUrl::FullyEncoded),
               "the opened address is not allowed itself");
    return 0;
}
