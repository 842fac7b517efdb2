/*
 * Protects and opens stored passwords with AES-256-GCM through OpenSSL. Each PasswordVault holds
 * up to two keys: one from a key file in its folder and one from the desktop keyring. Each key is
 * loaded at most once and is named by a short id derived from a hash. Protect picks a writing key,
 * seals the password with a fresh random nonce and the use label as associated data, and puts the
 * key id in front. Open finds the key by that id and reverses the steps. VaultFor keeps one vault
 * per normalized folder path for the whole run.
 */
#include "sites/PasswordVault.h"

#include "platform/SecretKeyring.h"
#include "sites/Seal.h"
#include "sites/SiteTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sites {
namespace {

// The 12-byte nonce is the GCM IV length set in seal and unseal; the 16-byte tag is the full GCM
// tag.
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
// 8 hex digits come from the first 4 bytes of the hash.
constexpr int KeyIdDigits = 8;

const char *useLabel(PasswordUse use)
{
    switch (use) {
    case PasswordUse::SiteBook: return "site book";
    case PasswordUse::QuickConnect: return "quick connect";
    case PasswordUse::Proxy: return "proxy";
    }
    return "?";
}

// SHA-256 of a fixed label followed by the key, cut to 4 bytes and hex-encoded. A stored text
// names its key this way, and a text whose id matches neither loaded key is never tried.
QByteArray keyIdOf(const QByteArray &key)
{
    return QCryptographicHash::hash("BramblewayFTP password key\n" + key, QCryptographicHash::Sha256)
        .left(KeyIdDigits / 2)
        .toHex();
}

// Associated data is authenticated but not encrypted. Because it holds the use label and the key
// id, opening a text under another use or id fails the tag check.
QByteArray associatedData(PasswordUse use, const QByteArray &id)
{
    return QByteArray("BramblewayFTP password\n") + useLabel(use) + '\n' + id;
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    // A failure gives an empty array, and every caller treats empty as "no random bytes" and gives
    // up.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        return {};
    return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

unsigned char *u(QByteArray &b)
{
    return reinterpret_cast<unsigned char *>(b.data());
}
const unsigned char *u(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

bool seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &plain,
          QByteArray *out)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The buffer has room for the plaintext plus one block; the resize below trims it to what was
    // actually written.
    QByteArray cipher(plain.size() + 16, '\0');
    QByteArray tag(TagBytes, '\0');
    int n = 0, tail = 0, ignored = 0;
    // The first init picks the cipher, and the IV length must be set before the second init
    // supplies the key and nonce. A null output buffer makes the update take associated data only.
    // Any failing step abandons sealing without writing *out.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, u(aad), int(aad.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), u(cipher), &n, u(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), u(cipher) + n, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) != 1)
        return false;
    cipher.resize(n + tail);
    *out = nonce + cipher + tag;
    return true;
}

bool unseal(const QByteArray &key, const QByteArray &aad, const QByteArray &sealed, QByteArray *plain)
{
    // Anything shorter than nonce plus tag cannot be valid; exactly 28 bytes means an empty
    // ciphertext.
    if (sealed.size() < NonceBytes + TagBytes)
        return false;
    const QByteArray nonce = sealed.left(NonceBytes);
    const QByteArray cipher = sealed.mid(NonceBytes, sealed.size() - NonceBytes - TagBytes);
    QByteArray tag = sealed.right(TagBytes);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(cipher.size() + 16, '\0');
    int n = 0, tail = 0, ignored = 0;
    // The tag must be set before DecryptFinal. That call is where a changed byte, a wrong key or
    // different associated data is caught, and then the whole open fails.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, u(aad), int(aad.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), u(out), &n, u(cipher), int(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), u(out) + n, &tail) != 1)
        return false;
    out.resize(n + tail);
    *plain = out;
    return true;
}

// The key file as this user left it: a regular file (not a link), its own,
// readable by nobody else, of the right size. A file anyone else could have
// planted or read is not a secret and is not used.
std::optional<QByteArray> readKeyFile(const QByteArray &path)
{
    // O_NOFOLLOW makes a symlink at the path fail to open. O_NONBLOCK keeps a FIFO from stalling
    // the open; S_ISREG then rejects it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray key(PasswordKeyBytes, '\0');
    // The checks use the opened descriptor, so they describe the very file that is read. There
    // must be no group or other permission bits, the size must be exactly 32 and the read must be
    // full.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                    && (st.st_mode & 0077) == 0 && st.st_size == PasswordKeyBytes
                    && ::read(fd, key.data(), size_t(key.size())) == PasswordKeyBytes;
    ::close(fd);
    if (!ok) {
        qWarning("%s: not a key file of this user's alone; stored passwords do not use it", path.constData());
        return std::nullopt;
    }
    return key;
}

bool writeKeyFile(const QByteArray &path, const QByteArray &key)
{
    // O_EXCL makes creation fail when anything already exists at the path, so an existing key is
    // never overwritten. Mode 0600 means owner read and write only.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    // A short write, a failed fsync or a failed close removes the file, so no incomplete key stays
    // on disk.
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.constData());
        return false;
    }
    return true;
}

std::map<QString, std::unique_ptr<PasswordVault>> &vaults()
{
    // Built on first use; its vaults live until ResetVaults or the end of the run.
    static std::map<QString, std::unique_ptr<PasswordVault>> all;
    return all;
}

} // namespace

PasswordVault::PasswordVault(QString folder) : folder_(std::move(folder)) {}

QString PasswordVault::keyFile() const
{
    return QDir(folder_).filePath(QLatin1String(PasswordKeyFileName));
}

bool PasswordVault::IsProtected(const QString &text)
{
    return text.startsWith(QLatin1String(ProtectedPrefix));
}

std::optional<PasswordVault::Key> PasswordVault::fileKey(bool create)
{
    const QByteArray path = QFile::encodeName(keyFile());
    // The file is read once per vault. A missing or rejected file is not looked at again, though
    // create can still make a new one.
    if (!fileRead_) {
        fileRead_ = true;
        if (const std::optional<QByteArray> bytes = readKeyFile(path))
            fileKey_ = Key{*bytes, keyIdOf(*bytes)};
    }
    if (fileKey_ || !create)
        return fileKey_;
    const QByteArray bytes = randomBytes(PasswordKeyBytes);
    QDir().mkpath(folder_);
    // A new key exists only if the random bytes came and the exclusive write succeeded; otherwise
    // fileKey_ stays empty, and a later call with create tries again.
    if (!bytes.isEmpty() && writeKeyFile(path, bytes))
        fileKey_ = Key{bytes, keyIdOf(bytes)};
    return fileKey_;
}

std::optional<PasswordVault::Key> PasswordVault::keyringKey(bool create)
{
    const std::shared_ptr<platform::SecretKeyring> keyring = platform::CurrentSecretKeyring();
    if (!keyring)
        return std::nullopt;
    const QString name = QLatin1String(PasswordKeyringName);
    // The keyring is asked at most once per vault; the state records the answer.
    if (keyringState_ == KeyringState::NotAsked) {
        QByteArray bytes;
        switch (keyring->Read(name, &bytes)) {
        case platform::SecretKeyring::Result::Found:
            keyringState_ = KeyringState::Found;
            // A found secret of another length gives no key but still sets Found, so nothing new
            // is ever written over it.
            if (bytes.size() == PasswordKeyBytes)
                keyringKey_ = Key{bytes, keyIdOf(bytes)};
            break;
        case platform::SecretKeyring::Result::NotFound:
            keyringState_ = KeyringState::NotFound;
            break;
        case platform::SecretKeyring::Result::Unavailable:
            keyringState_ = KeyringState::Unavailable; // not asked again in this run
            break;
        }
    }
    // A new key is created only after the keyring answered NotFound; Found-but-unusable and
    // Unavailable both return what is loaded.
    if (keyringKey_ || !create || keyringState_ != KeyringState::NotFound)
        return keyringKey_;
    const QByteArray bytes = randomBytes(PasswordKeyBytes);
    if (!bytes.isEmpty() && keyring->Write(name, bytes)) {
        keyringKey_ = Key{bytes, keyIdOf(bytes)};
        keyringState_ = KeyringState::Found;
    } else {
        // A failed write marks the keyring as unavailable, so later calls neither retry nor write.
        keyringState_ = KeyringState::Unavailable;
    }
    return keyringKey_;
}

std::optional<PasswordVault::Key> PasswordVault::keyForWriting()
{
    // A folder that has its own key file keeps it; otherwise the keyring's
    // key, and without a keyring a new key file.
    if (!writing_)
        writing_ = fileKey(false);
    if (!writing_)
        writing_ = keyringKey(true);
    if (!writing_)
        writing_ = fileKey(true);
    // The key is cached in writing_, so once one is found every Protect of this vault uses it; a
    // failure is tried again on the next call.
    return writing_;
}

std::optional<PasswordVault::Key> PasswordVault::keyWithId(const QByteArray &id)
{
    // Lookup never creates a key, and only the two loaded keys are compared by id.
    if (const std::optional<Key> k = fileKey(false); k && k->id == id)
        return k;
    if (const std::optional<Key> k = keyringKey(false); k && k->id == id)
        return k;
    return std::nullopt;
}

QString PasswordVault::Protect(const QString &password, PasswordUse use)
{
    // An empty password gives an empty text without touching any key.
    if (password.isEmpty())
        return {};
    const std::optional<Key> key = keyForWriting();
    const QByteArray nonce = randomBytes(NonceBytes);
    QByteArray sealed;
    if (!key || nonce.isEmpty() || !seal(key->bytes, nonce, associatedData(use, key->id), password.toUtf8(), &sealed))
        return {};
    return QLatin1String(ProtectedPrefix) + QLatin1String(key->id) + QLatin1Char(':')
           + QLatin1String(sealed.toBase64());
}

std::optional<QString> PasswordVault::Open(const QString &text, PasswordUse use)
{
    if (!IsProtected(text))
        return std::nullopt;
    // Characters outside Latin-1 become '?', which then fails either the id length or the base64
    // check.
    const QByteArray body = text.mid(qsizetype(qstrlen(ProtectedPrefix))).toLatin1();
    const qsizetype colon = body.indexOf(':');
    // The id must be exactly 8 characters before the first colon; "PW1:abc:..." has its colon at 3
    // and is refused.
    if (colon != KeyIdDigits)
        return std::nullopt;
    const QByteArray id = body.left(colon);
    const QByteArray encoded = body.mid(colon + 1);
    const QByteArray::FromBase64Result sealed =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // One spelling per text: the unused bits of the last digit count too.
    const bool canonical = sealed && sealed.decoded.toBase64() == encoded;
    // A non-canonical encoding is refused before any key lookup, so it never reaches the keyring.
    const std::optional<Key> key = canonical ? keyWithId(id) : std::nullopt;
    QByteArray plain;
    if (!key || !unseal(key->bytes, associatedData(use, id), sealed.decoded, &plain))
        return std::nullopt;
    // A stateless decoder over the whole plaintext; invalid UTF-8 fails the open instead of giving
    // replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = utf8(plain);
    if (utf8.hasError())
        return std::nullopt;
    return password;
}

PasswordVault &VaultFor(const QString &folder)
{
    // The map key is the absolute, cleaned path, so "cfg/" and "./cfg" share one vault.
    const QString key = QDir::cleanPath(QDir(folder).absolutePath());
    // operator[] inserts an empty slot on the first lookup, which is filled below. The reference
    // returned stays valid until ResetVaults destroys the vault.
    std::unique_ptr<PasswordVault> &vault = vaults()[key];
    if (!vault)
        vault = std::make_unique<PasswordVault>(key);
    return *vault;
}

void ResetVaults()
{
    vaults().clear();
}

QString OpenSiteBookPassword(const QString &stored, PasswordVault &vault, const QString &legacyKey)
{
    if (stored.isEmpty())
        return {};
    // A protected text that does not open reads as empty, never as the protected text itself.
    if (PasswordVault::IsProtected(stored))
        return vault.Open(stored, PasswordUse::SiteBook).value_or(QString());
    // Any other text is taken as the older sealed form under legacyKey.
    return UnsealOrEmpty(stored, legacyKey);
}

int ProtectLegacySiteBookPasswords(TSiteTree &tree, PasswordVault &vault, const QString &legacyKey)
{
    int protectedCount = 0;
    for (TSiteNode *node : tree.nodes()) {
        TSiteInfo *record = node->record.get();
        // Skips nodes without a record, empty passwords and ones that are already protected.
        if (!record || record->Password.isEmpty() || PasswordVault::IsProtected(record->Password))
            continue;
        QString password;
        // Texts that do not unseal with legacyKey, or that unseal to an empty string, are left as
        // stored.
        if (!UnsealString(record->Password, legacyKey, &password) || password.isEmpty())
            continue;
        const QString protectedText = vault.Protect(password, PasswordUse::SiteBook);
        // When Protect gets no key, the older text stays, so the password is not lost.
        if (protectedText.isEmpty())
            continue;
        record->Password = protectedText;
        ++protectedCount;
    }
    return protectedCount;
}

} // namespace sites
