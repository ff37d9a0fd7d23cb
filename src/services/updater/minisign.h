#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace vokarin {

/// An Ed25519 public key in minisign's format.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};

    /// Reads the key as the updater setting carries it: Base64 of a minisign
    /// public-key file (its comment line and key line), that file's text, or
    /// the key line alone. Nothing (and `error` set) when it is malformed.
    [[nodiscard]] static std::optional<MinisignPublicKey> parse(const QByteArray &setting, QString *error);
};

/// The contents of a minisign signature file.
struct MinisignSignature {
    /// "ED": the signature covers the BLAKE2b-512 hash of the file;
    /// "Ed" (legacy): it covers the file itself.
    bool prehashed = true;
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 64> signature{};
    QByteArray trustedComment;
    std::array<unsigned char, 64> globalSignature{};

    /// Nothing (and `error` set) unless `fileText` holds all four lines.
    [[nodiscard]] static std::optional<MinisignSignature> parse(const QByteArray &fileText, QString *error);
};

/// Checks the file at `path` against `signature` made with `key`: the key id,
/// the trusted comment's global signature and the file's signature must all
/// hold. Reads the whole file, so it belongs on a worker thread. Returns the
/// reason for refusal, or an empty text when the file is genuine.
[[nodiscard]] QString verifyMinisignFile(const QString &path, const MinisignSignature &signature,
                                         const MinisignPublicKey &key);

} // namespace vokarin
