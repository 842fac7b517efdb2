#pragma once
// Stored passwords: the site book's, the quick-connect history's and the
// proxy's. Each is kept as a protected text
//
//   PW1:<key id, 8 hex digits>:<base64 of nonce, ciphertext and tag>
//
// AES-256-GCM (an authenticated cipher: a changed byte is noticed, not
// read as another password) under a random 256-bit key of this user, with
// the use ("site book", "quick connect", "proxy") bound in, so a password
// cannot be moved from one place to another.
//
// The key lives in the desktop keyring (platform::SecretKeyring) when one
// answers; otherwise in the file PasswordKey beside Config.ini, readable by
// its owner alone. A settings folder that has such a file keeps using it.
// Texts written under a key that is not here (a file copied to another
// computer or account) do not open; the user types the password again.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sites {

class TSiteTree;

enum class PasswordUse { SiteBook, QuickConnect, Proxy };

inline constexpr const char *PasswordKeyFileName = "PasswordKey";
inline constexpr const char *PasswordKeyringName = "stored-passwords-key";
inline constexpr const char *ProtectedPrefix = "PW1:";
inline constexpr int PasswordKeyBytes = 32;

class PasswordVault
{
public:
    // The vault of the settings folder `folder` (where PasswordKey is kept).
    explicit PasswordVault(QString folder);

    // The protected text of a password; empty for an empty password, and
    // empty when no key can be had (nothing is then stored in clear).
    QString Protect(const QString &password, PasswordUse use);
    // The password of a protected text; std::nullopt when it does not open
    // here (another key, damaged, another use).
    std::optional<QString> Open(const QString &text, PasswordUse use);

    // Whether a stored text is a protected one (otherwise it is from an
    // older version: a sealed or a clear text).
    static bool IsProtected(const QString &text);

    const QString &folder() const { return folder_; }
    QString keyFile() const;

private:
    struct Key
    {
        QByteArray bytes;
        QByteArray id; // 8 hex digits
    };
    std::optional<Key> keyForWriting();
    std::optional<Key> keyWithId(const QByteArray &id);
    std::optional<Key> fileKey(bool create);
    std::optional<Key> keyringKey(bool create);

    enum class KeyringState { NotAsked, Found, NotFound, Unavailable };

    QString folder_;
    std::optional<Key> writing_;
    std::optional<Key> fileKey_;
    bool fileRead_ = false;
    std::optional<Key> keyringKey_;
    KeyringState keyringState_ = KeyringState::NotAsked;
};

// One vault per settings folder for the whole run (the keyring is asked
// once).
PasswordVault &VaultFor(const QString &folder);
// Forgets every vault (tests that change the keyring or remove key files).
void ResetVaults();

// A site book password as stored: protected, or from an older file sealed
// with `legacyKey` (SiteBookKey()). Empty when it opens neither way.
QString OpenSiteBookPassword(const QString &stored, PasswordVault &vault, const QString &legacyKey);

// Protects every password of the tree that an older version sealed with
// `legacyKey`; those that do not unseal here (another computer's) stay as
// they are. The number protected.
int ProtectLegacySiteBookPasswords(TSiteTree &tree, PasswordVault &vault, const QString &legacyKey);

} // namespace sites
