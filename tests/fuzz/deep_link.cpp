// A deep link as any program may start the client with, and the redaction
// that keeps its session tokens out of the console.
#include "fuzzcheck.h"
#include "platform/deeplink.h"

using namespace vokarin;

namespace {

const QString hidden = QStringLiteral("[hidden]");

// What a reader of the link finds in a token item: nothing, or the mark that
// replaced its value.
bool holdsNoToken(const QUrl &link)
{
    for (const QString &name : {QStringLiteral("access"), QStringLiteral("refresh")}) {
        const QString value = deepLinkParameter(link, name);
        if (!value.isEmpty() && value != hidden)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString scheme = QStringLiteral("vezo");

    const std::optional<QString> link =
        deepLinkFromArguments({QStringLiteral("/usr/bin/vokarin"), text}, scheme);
    const QUrl url = parseDeepLink(text);
    if (link) {
        FUZZ_CHECK(*link == text, "the deep link was not handed on as given");
        FUZZ_CHECK(url.isValid() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0,
                   "a link of another scheme was taken");
    }
    (void)deepLinkParameter(url, QStringLiteral("access"));

    // What the console shows of the argument, read back as a link, carries
    // no token, however the token's name was spelt.
    const QString redacted = redactSessionTokens(text);
    FUZZ_CHECK(redactSessionTokens(redacted) == redacted, "redaction is not stable");
    FUZZ_CHECK(holdsNoToken(parseDeepLink(redacted)), "a session token survives redaction");
    const QString listed = formatArgumentList({QStringLiteral("/usr/bin/vokarin"), text});
    FUZZ_CHECK(listed.startsWith(QLatin1Char('[')) && listed.endsWith(QLatin1Char(']')),
               "a malformed argument list");
    return 0;
}
