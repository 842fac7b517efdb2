#pragma once
// Signed version descriptions. The maker signs the description with an
// Ed25519 key (tools/update-sign); the program accepts a description, and
// through its SHA256 key the program file, only when the signature verifies
// under the public key built into it. Over http as over https the signature
// decides: whoever answers on the update address cannot make one.
//
// A signed description is the description text followed by one section,
// the last thing in the file:
//
//   [information]
//   version=3.7
//   ...
//   [Signature]
//   Ed25519=<the 64-byte signature in base64>
//
// The signature covers every byte before the "[Signature]" line, and only
// those bytes are read as the description; after the signature line only
// blank space may follow.

#include <QByteArray>
#include <QString>

#include <optional>

namespace services {

inline constexpr int Ed25519PublicKeyBytes = 32;
inline constexpr int Ed25519SignatureBytes = 64;
inline constexpr const char *SignatureSectionLine = "[Signature]";
inline constexpr const char *SignatureKeyPrefix = "Ed25519=";

// The public key built into this program (BW_UPDATE_PUBLIC_KEY at build
// time); empty when the build has none, and then no description verifies.
QByteArray BuiltInUpdateKey();
// For tests of the whole program: the key BuiltInUpdateKey gives instead of
// the built-in one (empty: the built-in one again).
void SetUpdateKeyForTests(const QByteArray &key);

// 64 hexadecimal digits as the 32 key bytes; empty when the text is not one.
QByteArray UpdateKeyFromHex(const QByteArray &hex);

// The signed bytes and the signature of a fetched description; false when
// the text does not end in a well-formed signature section.
bool SplitSignedDescription(const QByteArray &text, QByteArray *signedPart, QByteArray *signature);

bool VerifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// The description's signed bytes when its signature verifies under
// `publicKey`; std::nullopt otherwise (no signature, a damaged one, another
// key's, any byte changed).
std::optional<QByteArray> VerifiedDescription(const QByteArray &text, const QByteArray &publicKey);

// For the maker's signing tool and the tests. Private keys are PEM texts
// (PKCS #8) as `openssl genpkey -algorithm ed25519` writes them.

// A new Ed25519 private key as PEM; empty on failure.
QByteArray NewEd25519PrivateKeyPem();
// The raw public key of a PEM private key; empty when it is not an Ed25519 key.
QByteArray Ed25519PublicKeyOf(const QByteArray &privateKeyPem);
// `text` (a signature section it already ends in is replaced) with the
// signature section appended; empty with *error set on failure.
QByteArray SignDescription(const QByteArray &text, const QByteArray &privateKeyPem, QString *error = nullptr);

} // namespace services
