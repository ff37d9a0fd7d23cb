// Version texts as a manifest may carry them, compared with each other: the
// order must be one the updater can rely on (never offers a downgrade, never
// loops between two releases).
#include "fuzzcheck.h"
#include "services/updater/semver.h"

using namespace vokarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = fuzz::partsOf(data, size, 3);
    std::optional<SemanticVersion> v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = SemanticVersion::parse(QString::fromUtf8(parts.at(i)));
    for (int i = 0; i < 3; ++i) {
        if (!v[i])
            continue;
        FUZZ_CHECK((*v[i] <=> *v[i]) == 0, "a version differs from itself");
        for (int j = 0; j < 3; ++j) {
            if (!v[j])
                continue;
            const auto ij = *v[i] <=> *v[j];
            const auto ji = *v[j] <=> *v[i];
            FUZZ_CHECK((ij < 0) == (ji > 0) && (ij == 0) == (ji == 0), "the order is not antisymmetric");
            FUZZ_CHECK((ij == 0) == (*v[i] == *v[j]), "== disagrees with <=>");
            for (int k = 0; k < 3; ++k) {
                if (!v[k])
                    continue;
                if (ij <= 0 && (*v[j] <=> *v[k]) <= 0)
                    FUZZ_CHECK((*v[i] <=> *v[k]) <= 0, "the order is not transitive");
            }
        }
    }
    return 0;
}
