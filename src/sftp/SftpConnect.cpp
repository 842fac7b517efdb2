// Connecting: TCP connect, SSH handshake, host key check, login, and the
// start of the SFTP subsystem.

#include "sftp/SftpWorker.h"
#include "sftp/SshHostKeys.h"

#include <QFile>
#include <QFileInfo>

#include <libssh/libssh.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sftp {

namespace {

// Length of one poll() wait while a connect is pending, so an abort request or the overall timeout
// is noticed within about 100 ms.
constexpr int ConnectSliceMs = 100;
// Upper bound on passphrase prompts for one key file; TryKeyFile's loop stops once
// PassphraseAttempts reaches it.
constexpr int MaxPassphraseAttempts = 3;

// Gives libssh's last error text for the session, or "unknown error" when that text is null or
// empty, so messages never end in a bare colon.
QString SshError(ssh_session Ssh)
{
    const char *text = ssh_get_error(Ssh);
    return (text && *text) ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

// Formats "host:port" for messages, e.g. Host "files" and Port 22 give "files:22".
QString Endpoint(const TSftpConnectSettings &Settings)
{
    return QStringLiteral("%1:%2").arg(Settings.Host).arg(Settings.Port);
}

// Owns one libssh key and frees it when the holder leaves scope, so every early return in
// CheckHostKey and TryKeyFile releases the key.
struct TKeyHolder {
    ssh_key Key = nullptr;
    ~TKeyHolder() { ssh_key_free(Key); }
};

} // namespace

void TSftpWorker::Connect(const TSftpConnectSettings &Settings)
{
    TSftpWorkerReply reply;
    reply.Operation = sopConnect;
    // Any earlier session is dropped first, so a repeated Connect starts from nothing; Lost is
    // then cleared for the new session.
    DropSession();
    Lost = false;
    // TimeoutMs is at least one second: TimeoutSeconds 0 or -5 gives 1000, and 30 gives 30000.
    TimeoutMs = qMax(1, Settings.TimeoutSeconds) * 1000;
    TSftpResult failure;
    // The steps run in order and && stops at the first failure, because each step needs the state
    // the one before it set up. Only the failing step fills failure.
    const bool ok = OpenSocket(Settings, failure) && CheckHostKey(Settings, reply, failure) &&
                    Authenticate(Settings, failure) && StartSftp(failure);
    if (!ok) {
        DropSession();
        reply.Result = failure;
        Finish(reply);
        return;
    }
    // An empty start folder asks RealPath for ".", which the server resolves to its own starting
    // folder.
    const QByteArray start = Settings.StartFolder.isEmpty() ? QByteArray(".") : Settings.StartFolder;
    std::optional<QByteArray> folder = RealPath(start, failure);
    // The fallback runs only when a folder was given and the connection is not lost; after a loss,
    // a second request could only fail again.
    if (!folder && !Lost && !Settings.StartFolder.isEmpty()) {
        // A start folder that is gone leaves the session in the server's own.
        Log(slError, failure.Text);
        folder = RealPath(".", failure);
    }
    if (!folder) {
        DropSession();
        reply.Result = failure;
        Finish(reply);
        return;
    }
    // The reply carries the path exactly as RealPath returned it from the server.
    reply.CurrentDirectory = *folder;
    Log(slStatus, QStringLiteral("Current folder: %1").arg(QString::fromUtf8(*folder)));
    Finish(reply);
}

bool TSftpWorker::OpenSocket(const TSftpConnectSettings &Settings, TSftpResult &Failure)
{
    Log(slStatus, QStringLiteral("Connecting to %1").arg(Endpoint(Settings)));
    const QString what = QStringLiteral("Cannot connect to %1").arg(Endpoint(Settings));
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const QByteArray host = Settings.Host.toUtf8();
    // The port goes in as a decimal string. AF_UNSPEC lets the resolver return both IPv4 and IPv6
    // addresses, which are then tried in the order given.
    const int lookup = ::getaddrinfo(host.constData(), QByteArray::number(Settings.Port).constData(), &hints,
                                     &addresses);
    if (lookup != 0) {
        Failure = {srConnectFailed, 0, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(gai_strerror(lookup)))};
        return false;
    }
    // Holds the error of the last address that failed. It is reported when no address connects;
    // "no address" remains when none was tried.
    QString lastError = QStringLiteral("no address");
    // One clock serves all addresses, so TimeoutMs bounds the whole attempt. If the first address
    // uses up 10 s of a 10 s timeout, the next one fails with ETIMEDOUT at its first check.
    QElapsedTimer clock;
    clock.start();
    int fd = -1;
    // The loop ends at the first address that connects, leaving fd >= 0.
    for (addrinfo *a = addresses; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        // The socket is registered with SetSocket while it is in use, and is set back to -1 before
        // it is closed.
        SetSocket(fd);
        int error = 0;
        // A non-blocking connect normally returns EINPROGRESS. Any other errno ends this address
        // at once.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            // Each round checks for an abort, then the total timeout, then waits up to
            // ConnectSliceMs for writability. When the socket is writable, SO_ERROR holds the
            // outcome: 0 (connected) ends the loop, and anything else is the failure. A poll that
            // times out leaves EINPROGRESS, so the loop goes on.
            while (error == EINPROGRESS) {
                if (AbortRequested) {
                    error = ECANCELED;
                    break;
                }
                if (clock.elapsed() >= TimeoutMs) {
                    error = ETIMEDOUT;
                    break;
                }
                pollfd p {fd, POLLOUT, 0};
                if (::poll(&p, 1, ConnectSliceMs) > 0) {
                    socklen_t length = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                }
            }
        }
        // A failed address is unregistered and closed, and fd is reset so the loop moves on to the
        // next address.
        if (error != 0) {
            lastError = QString::fromLocal8Bit(std::strerror(error));
            SetSocket(-1);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(addresses);
    if (fd < 0) {
        // When an abort was requested, it is reported as srAborted rather than as a connect
        // failure.
        Failure = {AbortRequested ? srAborted : srConnectFailed, 0, QStringLiteral("%1: %2").arg(what, lastError)};
        return false;
    }
    // libssh waits with poll itself; requests must leave at once, not when
    // Nagle's algorithm lets them (that halves the speed of a download).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    Ssh = ssh_new();
    if (!Ssh) {
        Failure = {srConnectFailed, 0, QStringLiteral("%1: out of memory").arg(what)};
        return false;
    }
    // Turning off SSH_OPTIONS_PROCESS_CONFIG keeps ssh config files from changing host, port or
    // user. libssh takes its timeout in whole seconds, e.g. 30000 ms gives 30.
    const int falseValue = 0;
    const long timeout = TimeoutMs / 1000;
    // Held in an unsigned variable because SSH_OPTIONS_PORT reads its value through a pointer to
    // unsigned int.
    const unsigned port = Settings.Port;
    ssh_options_set(Ssh, SSH_OPTIONS_PROCESS_CONFIG, &falseValue);
    ssh_options_set(Ssh, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(Ssh, SSH_OPTIONS_PORT, &port);
    ssh_options_set(Ssh, SSH_OPTIONS_USER, Settings.User.constData());
    ssh_options_set(Ssh, SSH_OPTIONS_TIMEOUT, &timeout);
    // libssh prefers the host key types these files hold for the host, so
    // a known host shows the key on record; the check itself is ours.
    const QByteArray knownHosts = Settings.KnownHostsFile.isEmpty() ? QByteArray("/dev/null")
                                                                    : QFile::encodeName(Settings.KnownHostsFile);
    // An unset file becomes /dev/null, so libssh reads an empty list rather than a default file.
    const QByteArray store = Settings.HostKeyStore.isEmpty() ? QByteArray("/dev/null")
                                                             : QFile::encodeName(Settings.HostKeyStore);
    ssh_options_set(Ssh, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(Ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, store.constData());
    // libssh uses the socket already connected above, and ssh_connect runs only the SSH handshake
    // over it.
    ssh_options_set(Ssh, SSH_OPTIONS_FD, &fd);
    if (ssh_connect(Ssh) != SSH_OK) {
        Failure = {AbortRequested ? srAborted : srConnectFailed, 0,
                   QStringLiteral("%1: %2").arg(what, SshError(Ssh))};
        return false;
    }
    Log(slStatus, QStringLiteral("Connected to %1, server %2, cipher %3")
                      .arg(Endpoint(Settings), QString::fromUtf8(ssh_get_serverbanner(Ssh)),
                           QString::fromUtf8(ssh_get_cipher_in(Ssh))));
    return true;
}

// Reads the server's key as a type and base64, and derives its SHA-256 fingerprint. The key is
// looked up in the known-hosts file and the host key store. A trusted key passes without a
// question. Otherwise the user is asked: an unknown key passes only on trust once or always, while
// a changed key is refused whatever the answer.
bool TSftpWorker::CheckHostKey(const TSftpConnectSettings &Settings, TSftpWorkerReply &Reply, TSftpResult &Failure)
{
    TKeyHolder key;
    char *base64 = nullptr;
    if (ssh_get_server_publickey(Ssh, &key.Key) != SSH_OK ||
        ssh_pki_export_pubkey_base64(key.Key, &base64) != SSH_OK) {
        Failure = {srConnectFailed, 0,
                   QStringLiteral("Cannot read the host key of %1: %2").arg(Endpoint(Settings), SshError(Ssh))};
        return false;
    }
    const TSshHostKey offered {ssh_key_type_to_char(ssh_key_type(key.Key)), base64};
    // The libssh string is freed here; from now on only offered is used.
    ssh_string_free_char(base64);
    const QByteArray fingerprint = Sha256Fingerprint(offered.Base64);
    // Type and fingerprint go into the reply before any decision, so they are there even when the
    // key is refused.
    Reply.HostKeyType = offered.Type;
    Reply.HostKeyFingerprint = fingerprint;
    const QString offeredText = QStringLiteral("%1 %2").arg(QString::fromLatin1(offered.Type),
                                                            QString::fromLatin1(fingerprint));
    // Both files are searched, known hosts first; on a changed key, the lookup reports which file
    // and line hold the recorded key.
    const QStringList files {Settings.KnownHostsFile, Settings.HostKeyStore};
    const THostKeyLookup lookup = LookUpHostKey(files, Settings.Host.toUtf8(), Settings.Port, offered);
    if (lookup.State == hkTrusted) {
        Log(slStatus, QStringLiteral("Host key %1 is known").arg(offeredText));
        return true;
    }

    THostKeyQuestion question;
    question.Host = Settings.Host;
    question.Port = Settings.Port;
    question.KeyType = offered.Type;
    question.Fingerprint = fingerprint;
    question.State = lookup.State;
    // For a changed key, the question also shows the recorded key and where it was found.
    if (lookup.State == hkChanged) {
        question.KnownKeyType = lookup.KnownKey.Type;
        question.KnownFingerprint = Sha256Fingerprint(lookup.KnownKey.Base64);
        question.KnownInFile = lookup.File;
        question.KnownAtLine = lookup.Line;
    }
    const std::optional<THostKeyAnswer> answer = Ask<THostKeyAnswer>(
        [question](TSftpPrompter &Prompter, std::function<void(THostKeyAnswer)> Answer) {
            Prompter.AskHostKey(question, std::move(Answer));
        });
    // A changed key is refused after the question is shown; the answer is not looked at.
    if (lookup.State == hkChanged) {
        Failure = {srHostKeyRefused, 0,
                   QStringLiteral("The host key of %1 has changed: the server offers %2, but %3 line %4 holds %5 %6. "
                                  "Refused.")
                       .arg(Endpoint(Settings), offeredText, lookup.File)
                       .arg(lookup.Line)
                       .arg(QString::fromLatin1(question.KnownKeyType), QString::fromLatin1(question.KnownFingerprint))};
        return false;
    }
    // No answer at all counts as a refusal; when an abort was requested, the result is srAborted.
    if (!answer || *answer == hkaRefuse) {
        Failure = {AbortRequested ? srAborted : srHostKeyRefused, 0,
                   QStringLiteral("The host key of %1 is unknown and was not trusted: %2").arg(Endpoint(Settings),
                                                                                               offeredText)};
        return false;
    }
    // Trust always stores the key in the host key store. If storing fails, only an error is logged
    // and the connection goes on.
    if (*answer == hkaTrustAlways) {
        QString error;
        if (AddToHostKeyStore(Settings.HostKeyStore, Settings.Host.toUtf8(), Settings.Port, offered, &error))
            Log(slStatus, QStringLiteral("Host key %1 trusted and stored").arg(offeredText));
        else
            Log(slError, QStringLiteral("Host key %1 trusted, but not stored: %2").arg(offeredText, error));
    } else {
        Log(slStatus, QStringLiteral("Host key %1 trusted for this connection").arg(offeredText));
    }
    return true;
}

// Starts with the "none" method, then tries the agent, the key file, the password and
// keyboard-interactive, in that order, stopping on success, a hard error or an abort. A DENIED
// step never overwrites rc. For example, none DENIED, agent PARTIAL and key file DENIED leaves rc
// at PARTIAL, and keyboard-interactive still runs.
bool TSftpWorker::Authenticate(const TSftpConnectSettings &Settings, TSftpResult &Failure)
{
    const QString user = QString::fromUtf8(Settings.User);
    int rc = ssh_userauth_none(Ssh, nullptr);
    QStringList tried;
    using TStep = int (TSftpWorker::*)(const TSftpConnectSettings &, QStringList &);
    // The nullptr slot is the password step, which the loop body handles inline in its place.
    const TStep steps[] = {&TSftpWorker::TryAgent, &TSftpWorker::TryKeyFile, nullptr, &TSftpWorker::TryKeyboard};
    for (const TStep step : steps) {
        if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR || AbortRequested)
            break;
        if (step) {
            const int result = (this->*step)(Settings, tried);
            if (result != SSH_AUTH_DENIED)
                rc = result;
            continue;
        }
        // The password, when there is one and the server takes passwords.
        if (Settings.Password.isEmpty() || !(ssh_userauth_list(Ssh, nullptr) & SSH_AUTH_METHOD_PASSWORD))
            continue;
        Log(slCommand, QStringLiteral("Password login as %1").arg(user));
        tried += QStringLiteral("password");
        const int result = ssh_userauth_password(Ssh, nullptr, Settings.Password.constData());
        if (result != SSH_AUTH_DENIED)
            rc = result;
    }
    // After the loop, success, then abort, then a hard error (reported as a lost connection) are
    // checked in that order; anything else is a refusal.
    if (rc == SSH_AUTH_SUCCESS) {
        Log(slStatus, QStringLiteral("Logged in as %1").arg(user));
        return true;
    }
    if (AbortRequested) {
        Failure = {srAborted, 0, QStringLiteral("Login as %1: aborted").arg(user)};
        return false;
    }
    if (rc == SSH_AUTH_ERROR) {
        Failure = {srConnectionLost, 0, QStringLiteral("Login as %1 failed: %2").arg(user, SshError(Ssh))};
        return false;
    }
    // The methods the server takes are listed only for the case where nothing was tried. For
    // example, a server taking only publickey, with no agent and no key file, gives "the server
    // takes publickey, and there was nothing to try".
    QStringList offered;
    const int methods = ssh_userauth_list(Ssh, nullptr);
    if (methods & SSH_AUTH_METHOD_PUBLICKEY)
        offered += QStringLiteral("publickey");
    if (methods & SSH_AUTH_METHOD_PASSWORD)
        offered += QStringLiteral("password");
    if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        offered += QStringLiteral("keyboard-interactive");
    Failure = {srAuthFailed, 0,
               tried.isEmpty()
                   ? QStringLiteral("Login as %1 refused: the server takes %2, and there was nothing to try")
                         .arg(user, offered.join(QStringLiteral(", ")))
                   : QStringLiteral("Login as %1 refused (tried %2)").arg(user, tried.join(QStringLiteral(", ")))};
    return false;
}

// Returns DENIED both when skipped and when refused, so Authenticate moves on in either case. The
// socket path comes from the settings or from SSH_AUTH_SOCK; a missing path skips the agent
// without adding it to Tried.
int TSftpWorker::TryAgent(const TSftpConnectSettings &Settings, QStringList &Tried)
{
    if (!Settings.UseAgent || !(ssh_userauth_list(Ssh, nullptr) & SSH_AUTH_METHOD_PUBLICKEY))
        return SSH_AUTH_DENIED;
    const QString socket = Settings.AgentSocket.isEmpty() ? qEnvironmentVariable("SSH_AUTH_SOCK")
                                                          : Settings.AgentSocket;
    if (socket.isEmpty() || !QFileInfo::exists(socket))
        return SSH_AUTH_DENIED;
    const QByteArray path = QFile::encodeName(socket);
    ssh_options_set(Ssh, SSH_OPTIONS_IDENTITY_AGENT, path.constData());
    Log(slCommand, QStringLiteral("Public key login with the keys of the SSH agent"));
    Tried += QStringLiteral("the SSH agent's keys");
    // An error while the session is still connected is turned into DENIED below, so an unreachable
    // agent does not end the login; an error after the connection is gone is passed on.
    const int rc = ssh_userauth_agent(Ssh, nullptr);
    if (rc == SSH_AUTH_DENIED)
        Log(slReply, QStringLiteral("No key of the agent was accepted"));
    // An agent that cannot be reached is no reason to stop.
    return rc == SSH_AUTH_ERROR && ssh_is_connected(Ssh) ? SSH_AUTH_DENIED : rc;
}

// Offers the public key first when a ".pub" file lies beside the key file, then loads the private
// key, asking for its passphrase through PassphraseCallback up to MaxPassphraseAttempts times, and
// logs in with it.
int TSftpWorker::TryKeyFile(const TSftpConnectSettings &Settings, QStringList &Tried)
{
    if (Settings.KeyFile.isEmpty() || !(ssh_userauth_list(Ssh, nullptr) & SSH_AUTH_METHOD_PUBLICKEY))
        return SSH_AUTH_DENIED;
    const QByteArray file = QFile::encodeName(Settings.KeyFile);
    Tried += QStringLiteral("key file %1").arg(Settings.KeyFile);
    Log(slCommand, QStringLiteral("Public key login with %1").arg(Settings.KeyFile));
    // Offer the public half first, when it lies beside the key, so that a
    // passphrase is asked only for a key the server would take.
    {
        TKeyHolder publicKey;
        const QByteArray publicFile = file + ".pub";
        if (QFileInfo::exists(QFile::decodeName(publicFile)) &&
            ssh_pki_import_pubkey_file(publicFile.constData(), &publicKey.Key) == SSH_OK) {
            // ssh_userauth_try_publickey asks the server without a signature; any answer other
            // than DENIED or ERROR goes on to load the private key.
            const int offer = ssh_userauth_try_publickey(Ssh, nullptr, publicKey.Key);
            if (offer == SSH_AUTH_DENIED) {
                Log(slReply, QStringLiteral("The server does not take the key %1").arg(Settings.KeyFile));
                return SSH_AUTH_DENIED;
            }
            if (offer == SSH_AUTH_ERROR)
                return offer;
        }
    }
    TKeyHolder key;
    // These fields are shared with PassphraseCallback through its Self pointer, and are reset for
    // each key file.
    PassphraseFile = Settings.KeyFile;
    PassphraseAttempts = 0;
    PassphraseDeclined = false;
    int imported = SSH_ERROR;
    // A round ends the loop when the key loaded, when no passphrase was asked this round (so a
    // retry would fail the same way), or when the user declined. Otherwise it was a wrong
    // passphrase, and the loop tries again. Three wrong passphrases leave PassphraseAttempts at 3,
    // and the result is DENIED.
    do {
        const int attemptsBefore = PassphraseAttempts;
        imported = ssh_pki_import_privkey_file(file.constData(), nullptr, &TSftpWorker::PassphraseCallback, this,
                                               &key.Key);
        if (imported == SSH_OK || PassphraseAttempts == attemptsBefore || PassphraseDeclined)
            break;
        Log(slError, QStringLiteral("Wrong passphrase for %1").arg(Settings.KeyFile));
    } while (PassphraseAttempts < MaxPassphraseAttempts && !AbortRequested);
    // Wrong passphrases were logged inside the loop. Zero attempts without a decline means the
    // file could not be read or loaded.
    if (imported != SSH_OK) {
        if (PassphraseDeclined)
            Log(slError, QStringLiteral("No passphrase given for %1").arg(Settings.KeyFile));
        else if (PassphraseAttempts == 0)
            Log(slError, QStringLiteral("Cannot read the key file %1").arg(Settings.KeyFile));
        return SSH_AUTH_DENIED;
    }
    const int rc = ssh_userauth_publickey(Ssh, nullptr, key.Key);
    if (rc == SSH_AUTH_DENIED)
        Log(slReply, QStringLiteral("The server refused the key %1").arg(Settings.KeyFile));
    return rc;
}

// Passphrase callback for libssh: counts the attempt and asks the prompter. It returns -1 when
// there is no answer, the answer is declined, or the answer does not fit with its terminating NUL;
// a Length of 1024 takes at most 1023 bytes. Otherwise it copies the passphrase and a NUL into
// Buffer.
int TSftpWorker::PassphraseCallback(const char *, char *Buffer, size_t Length, int, int, void *Self)
{
    auto *worker = static_cast<TSftpWorker *>(Self);
    const int attempt = ++worker->PassphraseAttempts;
    const QString file = worker->PassphraseFile;
    const std::optional<std::optional<QByteArray>> answer = worker->Ask<std::optional<QByteArray>>(
        [file, attempt](TSftpPrompter &Prompter, std::function<void(std::optional<QByteArray>)> Answer) {
            Prompter.AskPassphrase(file, attempt, std::move(Answer));
        });
    if (!answer || !*answer || size_t((*answer)->size()) >= Length) {
        worker->PassphraseDeclined = true;
        return -1;
    }
    std::memcpy(Buffer, (*answer)->constData(), size_t((*answer)->size()));
    Buffer[(*answer)->size()] = '\0';
    return 0;
}

// Answers keyboard-interactive rounds until the server stops asking with SSH_AUTH_INFO or an abort
// is requested. A round with no prompts sends no answers and simply continues.
int TSftpWorker::TryKeyboard(const TSftpConnectSettings &Settings, QStringList &Tried)
{
    if (!(ssh_userauth_list(Ssh, nullptr) & SSH_AUTH_METHOD_INTERACTIVE))
        return SSH_AUTH_DENIED;
    Log(slCommand, QStringLiteral("Keyboard-interactive login as %1").arg(QString::fromUtf8(Settings.User)));
    Tried += QStringLiteral("keyboard-interactive");
    bool passwordUsed = false;
    int rc = ssh_userauth_kbdint(Ssh, nullptr, nullptr);
    while (rc == SSH_AUTH_INFO && !AbortRequested) {
        TKeyboardQuestion question;
        question.Name = QString::fromUtf8(ssh_userauth_kbdint_getname(Ssh));
        question.Instruction = QString::fromUtf8(ssh_userauth_kbdint_getinstruction(Ssh));
        const int count = ssh_userauth_kbdint_getnprompts(Ssh);
        for (int i = 0; i < count; ++i) {
            char echo = 0;
            const char *text = ssh_userauth_kbdint_getprompt(Ssh, unsigned(i), &echo);
            question.Prompts.append({QString::fromUtf8(text), echo != 0});
        }
        QList<QByteArray> answers;
        // The stored password answers at most once, so a second "Password:" after a wrong one goes
        // to the user instead of repeating it.
        if (count == 1 && !question.Prompts[0].Echo && !Settings.Password.isEmpty() && !passwordUsed) {
            // "Password: ", as PAM asks it.
            answers = {Settings.Password};
            passwordUsed = true;
        } else if (count > 0) {
            const auto given = Ask<std::optional<QList<QByteArray>>>(
                [question](TSftpPrompter &Prompter, std::function<void(std::optional<QList<QByteArray>>)> Answer) {
                    Prompter.AskKeyboard(question, std::move(Answer));
                });
            // The answers are indexed by prompt below, so a list of the wrong length is treated as
            // no answer.
            if (!given || !*given || (*given)->size() != count) {
                Log(slError, QStringLiteral("Keyboard-interactive login: no answer given"));
                return SSH_AUTH_DENIED;
            }
            answers = **given;
        }
        for (int i = 0; i < count; ++i)
            ssh_userauth_kbdint_setanswer(Ssh, unsigned(i), answers[i].constData());
        rc = ssh_userauth_kbdint(Ssh, nullptr, nullptr);
    }
    return rc;
}

// Opens a session channel, requests the "sftp" subsystem, sends INIT and reads one reply, which
// must be a VERSION packet.
bool TSftpWorker::StartSftp(TSftpResult &Failure)
{
    const QString what = QStringLiteral("Cannot start SFTP");
    Channel = ssh_channel_new(Ssh);
    if (!Channel || ssh_channel_open_session(Channel) != SSH_OK ||
        ssh_channel_request_subsystem(Channel, "sftp") != SSH_OK) {
        Failure = {srConnectFailed, 0, QStringLiteral("%1: %2").arg(what, SshError(Ssh))};
        return false;
    }
    TSftpRequest init = TSftpRequest::Init();
    QByteArrayView reply;
    if (!Send(init) || !ReadPacket(reply)) {
        // Failure_ supplies the reason text after a failed send or read.
        Failure = {AbortRequested ? srAborted : srConnectFailed, 0, QStringLiteral("%1: %2").arg(what, Failure_)};
        return false;
    }
    TSftpReader reader(reply);
    const std::uint8_t type = reader.ReadByte();
    const std::uint32_t version = reader.ReadUint32();
    // Versions above 3 are accepted and lower ones refused. Failed() covers a reply too short to
    // hold the type and version.
    if (reader.Failed() || type != fxpVersion || version < ProtocolVersion) {
        Failure = {srProtocolError, 0,
                   QStringLiteral("%1: the server does not speak SFTP version 3 (type %2, version %3)")
                       .arg(what)
                       .arg(type)
                       .arg(version)};
        return false;
    }
    Log(slStatus, QStringLiteral("SFTP version %1").arg(version));
    return true;
}

} // namespace sftp
