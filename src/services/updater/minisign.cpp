/*
 * Parses minisign public keys and signature files, and checks a file on disk against them with
 * libsodium. Both parsers split the text into lines, decode Base64 strictly and test the exact
 * byte count before copying fields into fixed arrays. The check then goes from cheap to costly:
 * key ids, the signature over the trusted comment, and last the file's own contents.
 */
#include "services/updater/minisign.h"

#include <QFile>
#include <QList>

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace vokarin {

namespace {

// The space at the end belongs to both prefixes; the trusted comment's text starts right after it.
constexpr QByteArrayView commentPrefix = "untrusted comment: ";
constexpr QByteArrayView trustedPrefix = "trusted comment: ";

// Lines without their line ends; minisign writes "\n", an editor may leave "\r\n".
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> out = text.split('\n');
    for (QByteArray &line : out) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // A final line end makes split() return an extra empty entry: "a\nb\n" gives "a", "b" and "".
    // The parsers test exact line counts, so trailing blanks must go; blank lines in the middle
    // still count.
    while (!out.isEmpty() && out.constLast().isEmpty())
        out.removeLast();
    return out;
}

std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    // The decoder aborts on any foreign character, including spaces, so surrounding whitespace is
    // trimmed first. Empty text decodes to zero bytes rather than failing, which is why callers
    // also test the size or the prefix.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Copies N bytes, N being the array's size, with no bounds check: the caller must already know
// that `from` holds at least `offset` + N bytes.
template<std::size_t N>
void copyInto(std::array<unsigned char, N> &to, const QByteArray &from, qsizetype offset)
{
    std::memcpy(to.data(), from.constData() + offset, N);
}

QString hexId(const std::array<unsigned char, 8> &id)
{
    // minisign prints key ids as a little-endian 64-bit number.
    QByteArray reversed(reinterpret_cast<const char *>(id.data()), 8);
    // The bytes 01 02 03 04 05 06 07 08 come out as "0807060504030201".
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

} // namespace

std::optional<MinisignPublicKey> MinisignPublicKey::parse(const QByteArray &setting, QString *error)
{
    QByteArray text = setting.trimmed();
    if (!text.startsWith(commentPrefix)) {
        // Base64 of the whole file, or the key line on its own.
        const auto decoded = strictBase64(text);
        // A lone key line is valid Base64 too, but it decodes to binary without the comment
        // prefix, so `text` then stays as it was and is taken as the key line.
        if (decoded && decoded->startsWith(commentPrefix))
            text = *decoded;
    }
    QByteArray keyLine = text;
    if (text.startsWith(commentPrefix)) {
        const QList<QByteArray> l = lines(text);
        if (l.size() != 2) {
            *error = QStringLiteral("malformed public key: expected a comment line and a key line");
            return std::nullopt;
        }
        keyLine = l.at(1);
    }
    const auto raw = strictBase64(keyLine);
    // Layout of the 42 bytes: algorithm "Ed" at 0, key id at 2, key at 10. The offsets of the
    // copies below rely on this size test.
    if (!raw || raw->size() != 2 + 8 + 32 || !raw->startsWith("Ed")) {
        *error = QStringLiteral("malformed public key: not an Ed25519 minisign key");
        return std::nullopt;
    }
    MinisignPublicKey key;
    copyInto(key.keyId, *raw, 2);
    copyInto(key.key, *raw, 10);
    return key;
}

std::optional<MinisignSignature> MinisignSignature::parse(const QByteArray &fileText, QString *error)
{
    const QList<QByteArray> l = lines(fileText);
    // The count is tested first, so the at() calls here and below stay in range.
    if (l.size() != 4 || !l.at(0).startsWith(commentPrefix) || !l.at(2).startsWith(trustedPrefix)) {
        *error = QStringLiteral(
            "malformed signature: expected four lines with an untrusted and a trusted comment");
        return std::nullopt;
    }
    const auto raw = strictBase64(l.at(1));
    // Same layout as the key, with a 64-byte signature at offset 10: 74 bytes in all.
    if (!raw || raw->size() != 2 + 8 + 64) {
        *error = QStringLiteral("malformed signature: the signature line is not a minisign signature");
        return std::nullopt;
    }
    MinisignSignature sig;
    if (raw->startsWith("ED")) {
        sig.prehashed = true;
    } else if (raw->startsWith("Ed")) {
        sig.prehashed = false;
    } else {
        *error = QStringLiteral("malformed signature: unknown signature algorithm");
        return std::nullopt;
    }
    copyInto(sig.keyId, *raw, 2);
    copyInto(sig.signature, *raw, 10);
    // The comment is kept untrimmed because the global signature covers its exact bytes; one
    // changed space would make the check fail.
    sig.trustedComment = l.at(2).mid(trustedPrefix.size());
    const auto global = strictBase64(l.at(3));
    if (!global || global->size() != 64) {
        *error = QStringLiteral("malformed signature: the global signature is not 64 bytes");
        return std::nullopt;
    }
    copyInto(sig.globalSignature, *global, 0);
    return sig;
}

QString verifyMinisignFile(const QString &path, const MinisignSignature &signature,
                           const MinisignPublicKey &key)
{
    if (sodium_init() < 0)
        return QStringLiteral("signature check unavailable: libsodium failed to start");

    // Key ids are plain data and prove nothing by themselves; comparing them first gives a clearer
    // reason than a failed signature would.
    if (signature.keyId != key.keyId) {
        return QStringLiteral("signature was made by another key (key id %1, expected %2)")
            .arg(hexId(signature.keyId), hexId(key.keyId));
    }

    // The trusted comment is only trusted once its own signature, which also
    // binds it to this file's signature, holds.
    QByteArray global(reinterpret_cast<const char *>(signature.signature.data()), 64);
    // The signed message is the 64 raw signature bytes followed directly by the comment, without
    // prefix or separator.
    global += signature.trustedComment;
    if (crypto_sign_verify_detached(signature.globalSignature.data(),
                                    reinterpret_cast<const unsigned char *>(global.constData()),
                                    static_cast<unsigned long long>(global.size()), key.key.data()) != 0) {
        return QStringLiteral("the trusted comment's signature does not match");
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the downloaded file: %1").arg(file.errorString());

    int verified = -1;
    if (signature.prehashed) {
        crypto_generichash_state state;
        // Unkeyed BLAKE2b with the largest output, 64 bytes. Hashing in chunks of 65536 bytes
        // keeps memory use flat whatever the file's size.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(chunk.data(), chunk.size());
            // A negative count is a read error and must not be taken for the end of the file,
            // which is 0.
            if (n < 0)
                return QStringLiteral("cannot read the downloaded file: %1").arg(file.errorString());
            if (n == 0)
                break;
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                      static_cast<unsigned long long>(n));
        }
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash_final(&state, hash.data(), hash.size());
        verified =
            crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        // Here the signature covers the contents themselves and the call takes one buffer, so the
        // whole file is held in memory. readAll() cannot report a failure through its result,
        // hence the test of error().
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return QStringLiteral("cannot read the downloaded file: %1").arg(file.errorString());
        verified = crypto_sign_verify_detached(signature.signature.data(),
                                               reinterpret_cast<const unsigned char *>(data.constData()),
                                               static_cast<unsigned long long>(data.size()), key.key.data());
    }
    if (verified != 0)
        return QStringLiteral("the file's signature does not match");
    return {};
}

} // namespace vokarin
