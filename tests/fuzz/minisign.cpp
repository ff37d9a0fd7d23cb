// The updater's public key setting and a release's signature file, then the
// check of a download against them. Input: the key setting, a zero byte, the
// signature file's text.
#include "services/updater/minisign.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vokarin;

namespace {

// The download the corpus's genuine signatures were made over, and one that
// differs from it in a single byte.
constexpr QByteArrayView signedContent = "vokarin 0.4.6 release package\n";
constexpr QByteArrayView otherContent = "vokarin 0.4.6 release packagE\n";

struct Downloads {
    QTemporaryDir dir;
    QString genuine = dir.filePath(QStringLiteral("genuine.deb"));
    QString altered = dir.filePath(QStringLiteral("altered.deb"));

    Downloads()
    {
        write(genuine, signedContent);
        write(altered, otherContent);
    }
    static void write(const QString &path, QByteArrayView content)
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(content.data(), content.size()) == content.size(),
                   "cannot write the fuzz target's download");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Downloads downloads;
    const QList<QByteArray> parts = fuzz::partsOf(data, size, 2);

    QString keyError;
    const std::optional<MinisignPublicKey> key = MinisignPublicKey::parse(parts.at(0), &keyError);
    FUZZ_CHECK(key.has_value() == keyError.isEmpty(), "a key refused without a reason");
    QString signatureError;
    const std::optional<MinisignSignature> signature = MinisignSignature::parse(parts.at(1), &signatureError);
    FUZZ_CHECK(signature.has_value() == signatureError.isEmpty(), "a signature refused without a reason");
    if (!key || !signature)
        return 0;

    if (!verifyMinisignFile(downloads.genuine, *signature, *key).isEmpty())
        return 0;
    // Accepted: the signature must bind this key, this file and this comment.
    FUZZ_CHECK(signature->keyId == key->keyId, "accepted a signature of another key");
    FUZZ_CHECK(!verifyMinisignFile(downloads.altered, *signature, *key).isEmpty(),
               "accepted a file that was not signed");
    MinisignSignature forged = *signature;
    forged.trustedComment += 'x';
    FUZZ_CHECK(!verifyMinisignFile(downloads.genuine, forged, *key).isEmpty(),
               "accepted a changed trusted comment");
    return 0;
}
