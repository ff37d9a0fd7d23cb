// The update manifest as the update host sends it, then what the updater
// reads out of it: the release's version and its signature file.
#include "fuzzcheck.h"
#include "services/updater/manifest.h"
#include "services/updater/minisign.h"
#include "services/updater/semver.h"

using namespace vokarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const std::optional<ReleaseManifest> release =
        ReleaseManifest::parse(fuzz::bytesOf(data, size), QStringLiteral("linux-x86_64"), &error);
    // Callers may tell a refusal by either the empty optional or the error text, so exactly one of
    // release and error must be set.
    FUZZ_CHECK(release.has_value() == error.isEmpty(),
               "a refusal without a reason, or a reason for a release");
    if (!release)
        return 0;
    FUZZ_CHECK(release->url.isValid() && !release->url.isRelative(), "the download address is not absolute");
    FUZZ_CHECK(!release->signature.isEmpty(), "a release without a signature");

    QString signatureError;
    // A malformed signature does not end the run: only its missing reason is a finding, and the
    // version is still compared below.
    const std::optional<MinisignSignature> signature =
        MinisignSignature::parse(release->signature, &signatureError);
    FUZZ_CHECK(signature.has_value() == signatureError.isEmpty(), "a signature refused without a reason");

    // Dereferenced below without a test, so this text must stay one that SemanticVersion::parse
    // accepts.
    static const std::optional<SemanticVersion> running = SemanticVersion::parse(QStringLiteral("0.4.5"));
    if (const std::optional<SemanticVersion> offered = SemanticVersion::parse(release->version)) {
        const auto there = *offered <=> *running;
        const auto back = *running <=> *offered;
        // Swapping the sides must flip the sign and keep equality: for an offered 0.4.6, there is
        // greater and back is less, so both comparisons hold as false == false.
        FUZZ_CHECK((there < 0) == (back > 0) && (there == 0) == (back == 0),
                   "the comparison is not antisymmetric");
    }
    return 0;
}
