#pragma once
// What an SFTP session is given and what it answers: connection settings,
// the one result every operation ends in, and the questions it asks.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sftp {

// The operation a result belongs to.
enum TSftpOperation {
    sopNone,
    sopConnect,
    sopChangeDir,
    sopList,
    sopMakeDir,
    sopRemoveDir,
    sopDelete,
    sopRename,
    sopChangeMode,
    sopStat,
    sopDownload,
    sopUpload,
    sopDisconnect,
};

// How an operation ended.
enum TSftpResultCode {
    srOk,
    srAborted,          // Abort() or Disconnect() ended it
    srBusy,             // another operation was running; nothing was done
    srNotConnected,     // no session; nothing was done
    srConnectFailed,    // host lookup, TCP connect, SSH handshake or SFTP start
    srHostKeyRefused,   // unknown key not trusted, or a changed key
    srAuthFailed,       // every login method was refused
    srServerRefused,    // the server answered the request with a failure status
    srLocalFileError,   // the local file could not be opened, read or written
    srConnectionLost,   // the connection ended in the middle
    srProtocolError,    // the server sent something that is not SFTP
};

struct TSftpResult {
    TSftpResultCode Code = srOk;
    // The server's status code for srServerRefused (see SftpProtocol.h).
    std::uint32_t ServerStatus = 0;
    // What failed and why, in English, e.g. "Cannot open /pub/a.txt: No such
    // file (server: No such file)". Empty only for srOk.
    QString Text;

    bool Ok() const { return Code == srOk; }
};

struct TSftpConnectSettings {
    QString Host;
    quint16 Port = 22;
    QByteArray User;
    // Tried when the server offers password or keyboard-interactive logins.
    QByteArray Password;
    // A private key file (OpenSSH or PEM format); empty: none.
    QString KeyFile;
    // Try the keys of the SSH agent at AgentSocket (empty: $SSH_AUTH_SOCK).
    bool UseAgent = true;
    QString AgentSocket;
    // Host keys are looked up in both files; keys trusted "always" are
    // added to HostKeyStore (created readable by the owner only).
    QString KnownHostsFile;  // the user's ~/.ssh/known_hosts
    QString HostKeyStore;    // the program's own store
    // Seconds without progress after which the connection counts as lost.
    int TimeoutSeconds = 30;
    // Folder to start in (empty: the server's start folder).
    QByteArray StartFolder;
};

// What the session knows about the server's host key when it asks.
enum THostKeyState {
    hkUnknown,  // in neither file
    hkTrusted,  // known and equal: no question is asked
    hkChanged,  // the host is known with another key
};

struct THostKeyQuestion {
    QString Host;
    quint16 Port = 22;
    QByteArray KeyType;       // "ssh-ed25519"
    QByteArray Fingerprint;   // "SHA256:..." as OpenSSH prints it
    THostKeyState State = hkUnknown;
    // For hkChanged: the key on record, and where it was found.
    QByteArray KnownKeyType;
    QByteArray KnownFingerprint;
    QString KnownInFile;
    int KnownAtLine = 0;
};

enum THostKeyAnswer {
    hkaRefuse,       // the default, also when the question is closed
    hkaTrustOnce,    // this connection only
    hkaTrustAlways,  // and add it to the store
};

struct TKeyboardQuestion {
    QString Name;
    QString Instruction;
    struct TPrompt {
        QString Text;
        bool Echo = false;
    };
    QList<TPrompt> Prompts;
};

// Asks the user. Each question is answered by calling the function given
// with it, on the session's thread, at once or later (a dialog). A changed
// host key is reported through AskHostKey as well; any answer refuses it.
class TSftpPrompter
{
public:
    virtual ~TSftpPrompter() = default;
    virtual void AskHostKey(const THostKeyQuestion &Question, std::function<void(THostKeyAnswer)> Answer) = 0;
    // The passphrase of KeyFile; no value: the user declined. Attempt counts
    // from 1 (a wrong passphrase asks again, three times at most).
    virtual void AskPassphrase(const QString &KeyFile, int Attempt,
                               std::function<void(std::optional<QByteArray>)> Answer) = 0;
    // Answers to a keyboard-interactive round, one per prompt; no value:
    // the user declined. A round of one hidden prompt is answered with the
    // password of the settings without asking, when there is one.
    virtual void AskKeyboard(const TKeyboardQuestion &Question,
                             std::function<void(std::optional<QList<QByteArray>>)> Answer) = 0;
};

} // namespace sftp
