/*
 * Checks and makes the Ed25519 signatures of version descriptions through OpenSSL's EVP interface.
 * VerifiedDescription splits a fetched text with SplitSignedDescription and checks the parts with
 * VerifyEd25519 under a raw 32-byte public key such as BuiltInUpdateKey. SignDescription writes
 * exactly the layout SplitSignedDescription takes apart, so the bytes it signs are the bytes the
 * split returns. The OpenSSL objects live in unique_ptrs with their free functions, so every
 * return path releases them.
 */
#include "services/UpdateSignature.h"

#include "services/UpdateKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>

namespace services {
namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

const unsigned char *bytes(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// Parses PEM with no passphrase callback and keeps the key only if it is Ed25519; a parse failure
// or any other key type gives a null key.
PKey readPrivateKey(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    PKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The line that starts at `from` without its line end, and where the next
// one starts.
QByteArrayView lineAt(const QByteArray &text, qsizetype from, qsizetype *next)
{
    // Example: in "a\r\nb" from 0, end is 2, next becomes 3 and the view is "a". A last line
    // without '\n' runs to the end, and next equals the text size.
    qsizetype end = text.indexOf('\n', from);
    *next = end < 0 ? text.size() : end + 1;
    if (end < 0)
        end = text.size();
    if (end > from && text.at(end - 1) == '\r')
        --end;
    return QByteArrayView(text.constData() + from, end - from);
}

} // namespace

// The digits are checked first because fromHex skips characters it cannot read instead of failing.
QByteArray UpdateKeyFromHex(const QByteArray &hex)
{
    if (hex.size() != 2 * Ed25519PublicKeyBytes)
        return {};
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    return QByteArray::fromHex(hex);
}

namespace {

QByteArray &keyForTests()
{
    static QByteArray key;
    return key;
}

} // namespace

// A key set through SetUpdateKeyForTests takes precedence. A built-in text that is not 64 hex
// digits gives an empty key, and VerifyEd25519 then rejects every signature.
QByteArray BuiltInUpdateKey()
{
    if (!keyForTests().isEmpty())
        return keyForTests();
    return UpdateKeyFromHex(QByteArray(BuiltInUpdateKeyHex));
}

void SetUpdateKeyForTests(const QByteArray &key)
{
    keyForTests() = key;
}

// Trailing spaces, tabs and line ends are ignored. The last line must start with the prefix, and
// the line before it must be exactly the header, with only a trailing '\r' allowed. The base64
// must decode strictly to 64 bytes. The signed part ends just before the header line and keeps
// that line's preceding line end.
bool SplitSignedDescription(const QByteArray &text, QByteArray *signedPart, QByteArray *signature)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    if (end == 0)
        return false;
    // The last line: the signature.
    const qsizetype lastLine = text.lastIndexOf('\n', end - 1) + 1;
    const QByteArrayView last(text.constData() + lastLine, end - lastLine);
    // lastLine < 2 leaves no room for a header line and its line end, as when the whole text is
    // one signature line.
    if (lastLine < 2 || !last.startsWith(SignatureKeyPrefix))
        return false;
    const QByteArrayView encoded = last.sliced(qsizetype(qstrlen(SignatureKeyPrefix)));
    // The line before it: the section header.
    const qsizetype header = text.lastIndexOf('\n', lastLine - 2) + 1;
    qsizetype next = 0;
    if (lineAt(text, header, &next) != QByteArrayView(SignatureSectionLine))
        return false;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != Ed25519SignatureBytes)
        return false;
    *signedPart = text.left(header);
    *signature = decoded.decoded;
    return true;
}

// Ed25519 signs the message itself, so the context is set up with no digest and verified in one
// call. Only a result of 1 counts.
bool VerifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != Ed25519PublicKeyBytes || signature.size() != Ed25519SignatureBytes)
        return false;
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())),
             EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size()))
        == 1;
}

std::optional<QByteArray> VerifiedDescription(const QByteArray &text, const QByteArray &publicKey)
{
    QByteArray signedPart;
    QByteArray signature;
    if (!SplitSignedDescription(text, &signedPart, &signature) || !VerifyEd25519(publicKey, signedPart, signature))
        return std::nullopt;
    return signedPart;
}

// BIO_get_mem_data points into the BIO's buffer, which the QByteArray constructor copies before
// bio is freed.
QByteArray NewEd25519PrivateKeyPem()
{
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

QByteArray Ed25519PublicKeyOf(const QByteArray &privateKeyPem)
{
    const PKey key = readPrivateKey(privateKeyPem);
    QByteArray raw(Ed25519PublicKeyBytes, '\0');
    size_t size = size_t(raw.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1
        || size != size_t(Ed25519PublicKeyBytes))
        return {};
    return raw;
}

// A signature section the text already has is dropped first, so re-signing replaces it. The body
// gets a final line end in its own style, CRLF if it contains any, so the header starts its own
// line; that body is exactly what SplitSignedDescription later returns.
QByteArray SignDescription(const QByteArray &text, const QByteArray &privateKeyPem, QString *error)
{
    const auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return QByteArray();
    };
    const PKey key = readPrivateKey(privateKeyPem);
    if (!key)
        return fail("not an Ed25519 private key");
    QByteArray body = text;
    QByteArray oldSignature;
    QByteArray unsignedPart;
    if (SplitSignedDescription(text, &unsignedPart, &oldSignature))
        body = unsignedPart;
    const QByteArray eol = body.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    if (!body.isEmpty() && !body.endsWith('\n'))
        body += eol;
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(Ed25519SignatureBytes, '\0');
    size_t size = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size, bytes(body),
                          size_t(body.size()))
               != 1
        || size != size_t(Ed25519SignatureBytes))
        return fail("signing failed");
    return body + SignatureSectionLine + eol + SignatureKeyPrefix + signature.toBase64() + eol;
}

} // namespace services
