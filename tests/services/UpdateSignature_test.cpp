// Signed version descriptions: what verifies and what does not, and the
// maker's signing tool.
#include "services/UpdateCheck.h"
#include "services/UpdateSignature.h"

#include "UpdateSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace services;
using namespace updatetest;

namespace {

// A description with every field the parser reads, CRLF line ends and a final line end. The 64 'a'
// characters form a well-formed hex checksum.
const QByteArray Body = "[information]\r\nversion=3.7\r\nFileSize=10\r\nSHA256=" + QByteArray(64, 'a')
                        + "\r\n[DownLoadPath]\r\nurl1=http://h/p\r\n";

TEST(UpdateSignature, SignedTextVerifiesAndGivesTheSignedPartOnly)
{
    const QByteArray signedText = signedWith(Body);
    ASSERT_FALSE(signedText.isEmpty());
    EXPECT_TRUE(signedText.startsWith(Body));
    EXPECT_TRUE(signedText.mid(Body.size()).startsWith("[Signature]\r\nEd25519="));
    // Verification returns only the signed part, without the signature section.
    EXPECT_EQ(VerifiedDescription(signedText, testPublicKey()), Body);
    // Blank space after the signature is no harm; signing again replaces it.
    EXPECT_EQ(VerifiedDescription(signedText + "\r\n\r\n  ", testPublicKey()), Body);
    EXPECT_EQ(signedWith(signedText), signedText);
    // A text without a final line end gets one before the signature.
    const QByteArray unterminated = Body.left(Body.size() - 2);
    EXPECT_EQ(VerifiedDescription(signedWith(unterminated), testPublicKey()), unterminated + "\r\n");
    // "\n" line ends stay "\n".
    EXPECT_TRUE(signedWith("version=1\n").contains("\n[Signature]\nEd25519="));
}

TEST(UpdateSignature, AnyChangeBreaksIt)
{
    const QByteArray good = signedWith(Body);
    const QByteArray key = testPublicKey();
    // Every single byte of the signed part, changed.
    for (qsizetype i = 0; i < Body.size(); ++i) {
        QByteArray changed = good;
        changed[i] = char(changed[i] ^ 0x20);
        EXPECT_FALSE(VerifiedDescription(changed, key)) << "byte " << i;
    }
    // Public half of a freshly generated private key: a well-formed 32-byte key that did not sign
    // the text.
    const QByteArray otherKey = Ed25519PublicKeyOf(NewEd25519PrivateKeyPem());
    ASSERT_EQ(otherKey.size(), Ed25519PublicKeyBytes);
    QByteArray flippedKey = key;
    // One flipped bit in the first key byte.
    flippedKey[0] = char(flippedKey[0] ^ 1);
    // The format is matched strictly: the section name, key name and their position must match
    // exactly, case and leading blanks included, and nothing but blank space may follow the
    // signature.
    const struct
    {
        const char *what;
        QByteArray text;
        QByteArray key;
    } cases[] = {
        {"another key", good, otherKey},
        {"a changed key", good, flippedKey},
        {"no key", good, {}},
        {"a short key", good, key.left(31)},
        {"unsigned", Body, key},
        {"empty", {}, key},
        {"more after the signature", good + "x=1\r\n", key},
        {"section header in other case", QByteArray(good).replace("[Signature]", "[signature]"), key},
        {"key in other case", QByteArray(good).replace("Ed25519=", "ed25519="), key},
        {"blank before the signature", QByteArray(good).replace("Ed25519=", " Ed25519="), key},
        {"signature not base64", QByteArray(good).replace("Ed25519=", "Ed25519=*"), key},
        {"signature alone", good.mid(Body.size()), key},
        {"signature line alone", good.mid(good.indexOf("Ed25519=")), key},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(VerifiedDescription(c.text, c.key)) << c.what;
}

TEST(UpdateSignature, KeysFromHex)
{
    const QByteArray key = testPublicKey();
    // Hex in either case gives the same 32 bytes. A wrong length, non-hex digits or empty input
    // give an empty key.
    EXPECT_EQ(UpdateKeyFromHex(key.toHex()), key);
    EXPECT_EQ(UpdateKeyFromHex(key.toHex().toUpper()), key);
    EXPECT_TRUE(UpdateKeyFromHex(key.toHex().left(63)).isEmpty());
    EXPECT_TRUE(UpdateKeyFromHex(key.toHex() + "0").isEmpty());
    EXPECT_TRUE(UpdateKeyFromHex(QByteArray(64, 'g')).isEmpty());
    EXPECT_TRUE(UpdateKeyFromHex({}).isEmpty());
    // A build without a key accepts nothing; a build with one holds 32 bytes.
    const QByteArray builtIn = BuiltInUpdateKey();
    // Whether a key is built in depends on the build, so either an empty key or a 32-byte key is
    // accepted.
    EXPECT_TRUE(builtIn.isEmpty() || builtIn.size() == Ed25519PublicKeyBytes);
    // A key argument that cannot be parsed yields an empty result rather than a signature.
    EXPECT_TRUE(SignDescription(Body, "not a key").isEmpty());
}

// The maker's tool: makes a key, prints its public half, and signs a
// description whose size and checksum it takes from the program file.
TEST(UpdateSignTool, SignsWhatTheProgramAccepts)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
    // Runs the signing tool with a 30000 ms limit and returns -1 on timeout, otherwise its exit
    // code; it stores stdout when out is given.
    const auto run = [](const QStringList &arguments, QByteArray *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(BW_UPDATE_SIGN), arguments);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    ASSERT_EQ(run({QStringLiteral("--new-key"), keyFile}), 0);
    // 0x7077 ignores the User bits; the key file must be readable and writable by its owner only.
    EXPECT_EQ(QFile::permissions(keyFile) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_NE(run({QStringLiteral("--new-key"), keyFile}), 0) << "an existing key is never overwritten";
    QByteArray hex;
    ASSERT_EQ(run({QStringLiteral("--public-key"), keyFile}, &hex), 0);
    const QByteArray key = UpdateKeyFromHex(hex.trimmed());
    ASSERT_EQ(key.size(), Ed25519PublicKeyBytes);

    const QString program = dir.filePath(QStringLiteral("bramblewayftp"));
    const QByteArray programBytes = fakeProgram(12345);
    ASSERT_TRUE(writeFile(program, programBytes));
    const QString unsignedFile = dir.filePath(QStringLiteral("version.txt"));
    // The input has FileSize=1 and no SHA256, so the tool must fill both from the program file:
    // 12345 bytes and its hash.
    ASSERT_TRUE(writeFile(unsignedFile, "[information]\r\nversion=3.7\r\nFileSize=1\r\n[DownLoadPath]\r\nurl1=https://h/p\r\n"));
    const QString signedFile = dir.filePath(QStringLiteral("signed.txt"));
    ASSERT_EQ(run({keyFile, unsignedFile, QStringLiteral("--program"), program, QStringLiteral("-o"), signedFile}), 0);

    const std::optional<QByteArray> verified = VerifiedDescription(readFile(signedFile), key);
    ASSERT_TRUE(verified);
    VersionDescription d;
    ASSERT_TRUE(ParseVersionDescription(*verified, &d));
    EXPECT_EQ(d.version, QStringLiteral("3.7"));
    EXPECT_EQ(d.fileSize, programBytes.size());
    EXPECT_EQ(d.sha256.toHex(), sha256Hex(programBytes));
    EXPECT_EQ(d.addresses, QStringList{QStringLiteral("https://h/p")});
    // The tool's output also passes CheckDescription with no problem reported.
    EXPECT_EQ(CheckDescription(d, {}), DescriptionProblem::None);
}

} // namespace
