// libFuzzer target over the update description: the signature's frame, its
// check, the description read from the signed part, the version rule and
// the download addresses. The input is a fetched description. Nothing
// crashes; no input verifies under a key nobody used; every input signed
// with the target's own key verifies and gives back exactly what was
// signed; only http and https addresses come out; "higher" is never true
// both ways.

#include "FuzzSupport.h"

#include "services/UpdateCheck.h"
#include "services/UpdateSignature.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace {

QByteArray privateKey;
QByteArray publicKey;
QByteArray unusedKey;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    privateKey = services::NewEd25519PrivateKeyPem();
    publicKey = services::Ed25519PublicKeyOf(privateKey);
    unusedKey = services::Ed25519PublicKeyOf(services::NewEd25519PrivateKeyPem());
    FUZZ_CHECK(publicKey.size() == services::Ed25519PublicKeyBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));

    QByteArray signedPart, signature;
    if (services::SplitSignedDescription(text, &signedPart, &signature)) {
        FUZZ_CHECK(text.startsWith(signedPart) && signedPart.size() < text.size());
        FUZZ_CHECK(signature.size() == services::Ed25519SignatureBytes);
    }
    FUZZ_CHECK(!services::VerifiedDescription(text, unusedKey));

    // Whatever was signed comes back, byte for byte, and only that.
    const QByteArray signedText = services::SignDescription(text, privateKey);
    FUZZ_CHECK(!signedText.isEmpty());
    const std::optional<QByteArray> verified = services::VerifiedDescription(signedText, publicKey);
    FUZZ_CHECK(verified.has_value());
    FUZZ_CHECK(signedText.startsWith(*verified));
    QByteArray body = text;
    if (services::SplitSignedDescription(text, &signedPart, &signature))
        body = signedPart;
    FUZZ_CHECK(verified->startsWith(body) && verified->size() - body.size() <= 2);
    QByteArray changed = signedText;
    if (!verified->isEmpty()) {
        changed[0] = char(changed[0] ^ 0x01);
        FUZZ_CHECK(!services::VerifiedDescription(changed, publicKey));
    }

    services::VersionDescription d;
    if (!services::ParseVersionDescription(*verified, &d))
        return 0;
    FUZZ_CHECK(d.sha256.isEmpty() || d.sha256.size() == 32);
    FUZZ_CHECK(!(d.sha256Malformed && !d.sha256.isEmpty()));
    const QUrl base(QStringLiteral("http://127.0.0.1:1/base/"));
    for (const QUrl &url : services::DownloadAddresses(d, base)) {
        const QString scheme = url.scheme().toLower();
        FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        FUZZ_CHECK(!url.host().isEmpty());
    }
    services::CheckDescription(d, base);
    const QString current = QLatin1String(services::ProgramVersion);
    FUZZ_CHECK(!(services::IsHigherVersion(d.version, current) && services::IsHigherVersion(current, d.version)));
    FUZZ_CHECK(!services::IsHigherVersion(d.version, d.version));
    return 0;
}
