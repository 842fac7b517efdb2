// Stored passwords: protected under a key of this user's, kept in the
// keyring when one answers (a fake one here: no test touches a real
// keyring) or in an owner-only file of the settings folder.
#include "platform/SecretKeyring.h"
#include "sites/PasswordVault.h"

#include "../support/PrintQString.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace sites;

namespace {

class FakeKeyring : public platform::SecretKeyring
{
public:
    Result answer = Result::NotFound; // for a name it does not hold
    bool writable = true;
    QHash<QString, QByteArray> secrets;
    int reads = 0;
    int writes = 0;

    Result Read(const QString &name, QByteArray *secret) override
    {
        ++reads;
        if (answer == Result::Unavailable)
            return answer;
        if (!secrets.contains(name))
            return Result::NotFound;
        *secret = secrets.value(name);
        return Result::Found;
    }
    bool Write(const QString &name, const QByteArray &secret) override
    {
        ++writes;
        if (!writable || answer == Result::Unavailable)
            return false;
        secrets.insert(name, secret);
        return true;
    }
};

class Vault : public ::testing::Test
{
protected:
    void TearDown() override
    {
        platform::SetSecretKeyring(nullptr);
        ResetVaults();
    }
    QString keyFile() const { return dir.filePath(QLatin1String(PasswordKeyFileName)); }
    mode_t keyFileMode() const
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(keyFile()).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    QTemporaryDir dir;
};

TEST_F(Vault, ProtectedPasswordsOpenAgainAndShowNothing)
{
    PasswordVault vault(dir.path());
    const QString passwords[] = {QStringLiteral("secret"), QStringLiteral("密码『with the history's separator"),
                                 QStringLiteral("p@ss:w/rd%20"), QString(300, QLatin1Char('x')),
                                 QStringLiteral("emoji \U0001F511 outside GBK")};
    for (const QString &password : passwords) {
        const QString stored = vault.Protect(password, PasswordUse::SiteBook);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("PW1:"))) << stored.toStdString();
        EXPECT_FALSE(stored.contains(password)) << stored.toStdString();
        EXPECT_FALSE(stored.contains(QChar(u'『'))) << "fits a quick-connect entry";
        EXPECT_EQ(vault.Open(stored, PasswordUse::SiteBook), password);
        // A fresh nonce every time: equal passwords do not look equal.
        EXPECT_NE(vault.Protect(password, PasswordUse::SiteBook), stored);
    }
    EXPECT_TRUE(vault.Protect(QString(), PasswordUse::SiteBook).isEmpty());
}

TEST_F(Vault, APasswordOpensOnlyWhereItWasStored)
{
    PasswordVault vault(dir.path());
    const QString stored = vault.Protect(QStringLiteral("secret"), PasswordUse::SiteBook);
    EXPECT_FALSE(vault.Open(stored, PasswordUse::Proxy)) << "the proxy's place";
    EXPECT_FALSE(vault.Open(stored, PasswordUse::QuickConnect));
    // Every changed character is noticed, not read as another password.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QString changed = stored;
        changed[i] = changed[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        EXPECT_FALSE(vault.Open(changed, PasswordUse::SiteBook)) << i << " " << changed.toStdString();
    }
    for (const QString &text : {QString(), QStringLiteral("secret"), QStringLiteral("PW1:"), QStringLiteral("PW1:x:y"),
                                stored.left(stored.size() - 4), stored + QStringLiteral("AAAA")})
        EXPECT_FALSE(vault.Open(text, PasswordUse::SiteBook)) << text.toStdString();
}

// Without a keyring the key is a file of the settings folder, the owner's
// alone. A copy of the folder with the file opens the passwords; another
// folder (another computer, another account) does not.
TEST_F(Vault, WithoutAKeyringTheKeyIsAnOwnerOnlyFile)
{
    QString stored;
    {
        PasswordVault vault(dir.path());
        EXPECT_FALSE(QFile::exists(keyFile())) << "made only when a password is stored";
        stored = vault.Protect(QStringLiteral("secret"), PasswordUse::Proxy);
    }
    EXPECT_EQ(keyFileMode(), 0600u);
    EXPECT_EQ(QFileInfo(keyFile()).size(), PasswordKeyBytes);
    PasswordVault again(dir.path());
    EXPECT_EQ(again.Open(stored, PasswordUse::Proxy), QStringLiteral("secret"));
    QTemporaryDir elsewhere;
    PasswordVault other(elsewhere.path());
    EXPECT_FALSE(other.Open(stored, PasswordUse::Proxy));
    EXPECT_FALSE(QFile::exists(other.keyFile())) << "reading makes no key";
}

// Another user plants the key file (a link to one of theirs, or a file
// others can read): it is never used, and nothing is stored in clear instead.
TEST_F(Vault, APlantedKeyFileIsNotUsed)
{
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    QFile f(theirs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(PasswordKeyBytes, 'k'));
    f.close();
    QFile::setPermissions(theirs, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(theirs, keyFile()));
    {
        PasswordVault vault(dir.path());
        EXPECT_TRUE(vault.Protect(QStringLiteral("secret"), PasswordUse::SiteBook).isEmpty());
    }
    ASSERT_TRUE(QFile::remove(keyFile()));
    ASSERT_TRUE(QFile::copy(theirs, keyFile()));
    QFile::setPermissions(keyFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    PasswordVault vault(dir.path());
    EXPECT_TRUE(vault.Protect(QStringLiteral("secret"), PasswordUse::SiteBook).isEmpty());
}

TEST_F(Vault, TheKeyringKeepsTheKeyWhenOneAnswers)
{
    auto keyring = std::make_shared<FakeKeyring>();
    platform::SetSecretKeyring(keyring);
    QString stored;
    {
        PasswordVault vault(dir.path());
        stored = vault.Protect(QStringLiteral("secret"), PasswordUse::SiteBook);
        EXPECT_EQ(vault.Protect(QStringLiteral("two"), PasswordUse::SiteBook).left(13), stored.left(13));
    }
    EXPECT_FALSE(QFile::exists(keyFile())) << "no key file beside the settings";
    ASSERT_EQ(keyring->secrets.size(), 1);
    EXPECT_EQ(keyring->secrets.value(QLatin1String(PasswordKeyringName)).size(), PasswordKeyBytes);
    EXPECT_EQ(keyring->writes, 1);

    // Another folder of the same user opens it through the keyring.
    QTemporaryDir moved;
    PasswordVault other(moved.path());
    EXPECT_EQ(other.Open(stored, PasswordUse::SiteBook), QStringLiteral("secret"));
    // Without the keyring (another account, another computer) it does not.
    platform::SetSecretKeyring(nullptr);
    PasswordVault without(moved.path());
    EXPECT_FALSE(without.Open(stored, PasswordUse::SiteBook));
}

TEST_F(Vault, AKeyringThatDoesNotAnswerFallsBackToTheFile)
{
    auto keyring = std::make_shared<FakeKeyring>();
    keyring->answer = platform::SecretKeyring::Result::Unavailable;
    platform::SetSecretKeyring(keyring);
    PasswordVault vault(dir.path());
    const QString one = vault.Protect(QStringLiteral("one"), PasswordUse::SiteBook);
    const QString two = vault.Protect(QStringLiteral("two"), PasswordUse::QuickConnect);
    EXPECT_EQ(vault.Open(one, PasswordUse::SiteBook), QStringLiteral("one"));
    EXPECT_EQ(vault.Open(two, PasswordUse::QuickConnect), QStringLiteral("two"));
    EXPECT_EQ(keyFileMode(), 0600u);
    EXPECT_EQ(keyring->reads, 1) << "asked once per run";

    // Once the folder has its key file it keeps it, keyring or not.
    keyring->answer = platform::SecretKeyring::Result::NotFound;
    PasswordVault later(dir.path());
    const QString three = later.Protect(QStringLiteral("three"), PasswordUse::SiteBook);
    EXPECT_EQ(three.left(13), one.left(13)) << "the same key id";
    EXPECT_TRUE(keyring->secrets.isEmpty());
    EXPECT_EQ(later.Open(one, PasswordUse::SiteBook), QStringLiteral("one"));
}

TEST_F(Vault, AKeyringThatRefusesTheKeyFallsBackToTheFile)
{
    auto keyring = std::make_shared<FakeKeyring>();
    keyring->writable = false;
    platform::SetSecretKeyring(keyring);
    PasswordVault vault(dir.path());
    const QString stored = vault.Protect(QStringLiteral("secret"), PasswordUse::SiteBook);
    EXPECT_EQ(vault.Open(stored, PasswordUse::SiteBook), QStringLiteral("secret"));
    EXPECT_TRUE(QFile::exists(keyFile()));
}

TEST_F(Vault, VaultsAreOnePerFolder)
{
    EXPECT_EQ(&VaultFor(dir.path()), &VaultFor(dir.path() + QStringLiteral("/.")));
    QTemporaryDir other;
    EXPECT_NE(&VaultFor(dir.path()), &VaultFor(other.path()));
}

} // namespace
