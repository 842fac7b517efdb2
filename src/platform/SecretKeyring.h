#pragma once
// The desktop keyring (the Secret Service of GNOME, KDE and others) as one
// small interface: read and write one secret by name. The program installs
// the real one when it starts; libraries and tests find none unless they
// install their own, so no test ever touches a person's keyring.

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

class SecretKeyring
{
public:
    enum class Result {
        Found,
        NotFound,    // the keyring answered: no such secret
        Unavailable, // no keyring, no answer in time, or access refused
    };
    virtual ~SecretKeyring() = default;
    virtual Result Read(const QString &name, QByteArray *secret) = 0;
    virtual bool Write(const QString &name, const QByteArray &secret) = 0;
};

// The keyring stored passwords use; null (the default): none.
std::shared_ptr<SecretKeyring> CurrentSecretKeyring();
void SetSecretKeyring(std::shared_ptr<SecretKeyring> keyring);

// The desktop's keyring through qtkeychain, each call waiting at most
// `timeoutMs` (user input to the windows is held meanwhile); null when the
// build has no qtkeychain. With no Secret Service running, calls answer
// Unavailable.
inline constexpr int DesktopKeyringTimeOutMs = 20000;
std::shared_ptr<SecretKeyring> DesktopKeyring(int timeoutMs = DesktopKeyringTimeOutMs);

// Setting this environment variable to "off" keeps the program from the
// desktop keyring (scripts, tests, demos).
inline constexpr const char *KeyringVariable = "BRAMBLEWAY_KEYRING";

} // namespace platform
