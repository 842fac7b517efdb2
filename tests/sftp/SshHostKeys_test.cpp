#include "sftp/SshHostKeys.h"

#include "SftpTestPrint.h"
#include "support/LocalFiles.h"
#include "support/SshServers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sftp;
using testsupport::SshTestKeys;

namespace {

// "ssh-ed25519 AAAA..." of a key file, as a host key.
TSshHostKey HostKeyOf(const QString &keyFile)
{
    // Field 0 of the public line is the type and field 1 the base64 blob; value() yields an empty
    // array if a field is missing.
    const QList<QByteArray> fields = SshTestKeys::publicLine(keyFile).split(' ');
    return {fields.value(0), fields.value(1)};
}

// One known_hosts entry: names, type and base64, ending in a newline.
QByteArray Line(const QByteArray &name, const TSshHostKey &key)
{
    return name + ' ' + key.Type + ' ' + key.Base64 + '\n';
}

bool OwnerOnly(const QString &path)
{
    const QFile::Permissions p = QFile::permissions(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    // True only if the owner can read and write and no group or other bit is set.
    return (p & QFile::ReadOwner) && (p & QFile::WriteOwner) && !(p & others);
}

} // namespace

TEST(SshHostKeys, FingerprintsAreThoseOpenSshPrints)
{
    const SshTestKeys &keys = SshTestKeys::get();
    for (const QString &file : {keys.HostA, keys.Rsa}) {
        const QByteArray expected = SshTestKeys::fingerprint(file);
        // The expected text carries the "SHA256:" prefix, so the compare below covers the prefix
        // as well as the digest.
        ASSERT_TRUE(expected.startsWith("SHA256:")) << file.toStdString();
        EXPECT_EQ(Sha256Fingerprint(HostKeyOf(file).Base64), expected) << file.toStdString();
    }
    // Input that does not decode, and empty input, give an empty fingerprint.
    EXPECT_TRUE(Sha256Fingerprint("not base64!").isEmpty());
    EXPECT_TRUE(Sha256Fingerprint("").isEmpty());
}

TEST(SshHostKeys, KnownHostsNames)
{
    // Port 22 is written as the bare name; any other port is bracketed with the port, IPv6
    // addresses too.
    EXPECT_EQ(KnownHostsName("example.org", 22), QByteArray("example.org"));
    EXPECT_EQ(KnownHostsName("127.0.0.1", 2222), QByteArray("[127.0.0.1]:2222"));
    EXPECT_EQ(KnownHostsName("::1", 2222), QByteArray("[::1]:2222"));
}

TEST(SshHostKeys, LookUpInTheUsersFileAndTheStore)
{
    const SshTestKeys &keys = SshTestKeys::get();
    const TSshHostKey a = HostKeyOf(keys.HostA);
    const TSshHostKey b = HostKeyOf(keys.HostB);
    const TSshHostKey rsa = HostKeyOf(keys.Rsa);
    const QByteArray host = "[127.0.0.1]:2222";

    // A file hashed by ssh-keygen -H, holding key A for the host.
    QTemporaryDir dir;
    const QString hashedFile = dir.filePath(QStringLiteral("hashed"));
    testsupport::writeFile(hashedFile, Line(host, a));
    QProcess hash;
    // ssh-keygen -H rewrites the file in place with its host names hashed; the test waits up to 30
    // seconds for it.
    hash.start(QStringLiteral("/usr/bin/ssh-keygen"), {QStringLiteral("-H"), QStringLiteral("-f"), hashedFile});
    ASSERT_TRUE(hash.waitForFinished(30000));
    const QByteArray hashed = testsupport::readFile(hashedFile);
    ASSERT_TRUE(hashed.startsWith("|1|")) << hashed.toStdString();

    // line is the 1-based line of the reported entry, e.g. 3 for "# mine\n\n" then the entry;
    // knownInStore says whether that entry is in the store or the user's file.
    struct Case {
        const char *name;
        QByteArray user;
        QByteArray store;
        THostKeyState state;
        TSshHostKey known;  // for hkChanged
        int line;
        bool knownInStore;
    };
    const Case cases[] = {
        {"in neither file", {}, {}, hkUnknown, {}, 0, false},
        {"in the user's file", Line(host, a), {}, hkTrusted, {}, 0, false},
        {"in the store", {}, Line(host, a), hkTrusted, {}, 0, false},
        {"hashed by ssh-keygen", hashed, {}, hkTrusted, {}, 0, false},
        {"one of several names", Line("other.example,*.example.org," + host, a), {}, hkTrusted, {}, 0, false},
        {"comments, blanks and lines that are no entries are passed over",
         "# mine\n\nnot an entry\n" + host + " ssh-ed25519 !!!\n" + Line(host, a), {}, hkTrusted, {}, 0, false},
        {"the entry of port 22 is another host", Line("127.0.0.1", b), {}, hkUnknown, {}, 0, false},
        {"another port is another host", Line("[127.0.0.1]:2223", b), {}, hkUnknown, {}, 0, false},
        {"another key of the same type", "# mine\n\n" + Line(host, b), {}, hkChanged, b, 3, false},
        {"only a key of another type", {}, Line(host, rsa), hkChanged, rsa, 1, true},
        {"the same type is the witness", Line(host, rsa) + Line(host, b), {}, hkChanged, b, 2, false},
        {"one file holding the key is enough", Line(host, b), Line(host, a), hkTrusted, {}, 0, false},
        {"a revoked key is refused", Line(host, a), "@revoked " + Line(host, a), hkChanged, a, 1, true},
        {"certificate authorities are not host keys", "@cert-authority " + Line(host, b), {}, hkUnknown, {}, 0,
         false},
    };
    for (const Case &c : cases) {
        QTemporaryDir files;
        const QString user = files.filePath(QStringLiteral("known_hosts"));
        const QString store = files.filePath(QStringLiteral("store"));
        // Cases give {} as a null array, so an absent file and an empty file are kept apart.
        if (!c.user.isNull())
            testsupport::writeFile(user, c.user);
        if (!c.store.isNull())
            testsupport::writeFile(store, c.store);
        // Files are passed user first, then store; the presented key is always A.
        const THostKeyLookup lookup = LookUpHostKey({user, store}, "127.0.0.1", 2222, a);
        EXPECT_EQ(lookup.State, c.state) << c.name;
        // KnownKey, File and Line are checked only for hkChanged.
        if (c.state == hkChanged) {
            EXPECT_EQ(lookup.KnownKey, c.known) << c.name;
            EXPECT_EQ(lookup.File, c.knownInStore ? store : user) << c.name;
            EXPECT_EQ(lookup.Line, c.line) << c.name;
        }
    }
}

TEST(SshHostKeys, TheStoreIsTheOwnersAndKeepsOtherHosts)
{
    const SshTestKeys &keys = SshTestKeys::get();
    const TSshHostKey a = HostKeyOf(keys.HostA);
    const TSshHostKey b = HostKeyOf(keys.HostB);
    QTemporaryDir dir;
    // The "sub" directory does not exist yet, so adding must create it.
    const QString store = dir.filePath(QStringLiteral("sub/store"));
    QString error;
    ASSERT_TRUE(AddToHostKeyStore(store, "127.0.0.1", 2222, a, &error)) << error.toStdString();
    EXPECT_TRUE(OwnerOnly(store));
    ASSERT_TRUE(AddToHostKeyStore(store, "example.org", 22, b, &error));
    // Entries are appended in call order, each named in KnownHostsName form.
    EXPECT_EQ(testsupport::readFile(store), Line("[127.0.0.1]:2222", a) + Line("example.org", b));
    EXPECT_EQ(LookUpHostKey({store}, "127.0.0.1", 2222, a).State, hkTrusted);

    // Removing the host's key knowingly: the other host stays, comments too.
    testsupport::writeFile(store, "# kept\n" + Line("[127.0.0.1]:2222", a) + Line("example.org", b) +
                                      Line("[127.0.0.1]:2222", b));
    ASSERT_TRUE(RemoveFromHostKeyStore(store, "127.0.0.1", 2222, &error)) << error.toStdString();
    EXPECT_EQ(testsupport::readFile(store), "# kept\n" + Line("example.org", b));
    EXPECT_EQ(LookUpHostKey({store}, "127.0.0.1", 2222, a).State, hkUnknown);
    // The rewritten store keeps owner-only permissions.
    EXPECT_TRUE(OwnerOnly(store));
    // A store that does not exist has nothing to remove.
    EXPECT_TRUE(RemoveFromHostKeyStore(dir.filePath(QStringLiteral("none")), "127.0.0.1", 2222, &error));
}
