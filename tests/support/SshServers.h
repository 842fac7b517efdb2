#pragma once
// Real SSH peers for the SFTP tests, each on a free loopback port with its
// files in a temporary folder, never the system's server or its settings:
// - OpenSshServer: Debian's sshd (-D -f <own config> -e), run as the current
//   user, public-key logins only, its sftp subsystem starting in a temporary
//   root;
// - PasswordSshServer: tests/support/sshd_password.py (paramiko) for the
//   password and keyboard-interactive logins, which sshd cannot offer a test
//   (it checks real account passwords), with OpenSSH's sftp-server behind it;
// - SshAgent: an ssh-agent of its own, holding the keys a test adds.
// Key files come from SshTestKeys, made once per test program.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Key pairs made with ssh-keygen once per test program. Every client key
// but Stranger is in the OpenSSH server's authorized_keys.
class SshTestKeys
{
public:
    static constexpr const char *Passphrase = "secret phrase 口令";

    static const SshTestKeys &get();

    QString Ed25519;           // private key file; the public key is FILE.pub
    QString Rsa;               // RSA 3072
    QString EncryptedEd25519;  // protected by Passphrase
    QString Stranger;          // not authorized anywhere
    QString HostA;             // host keys (ed25519) the servers can take
    QString HostB;

    // The public key line ("ssh-ed25519 AAAA... comment") of a key file.
    static QByteArray publicLine(const QString &privateKeyFile);
    // "SHA256:..." as ssh-keygen -l prints it.
    static QByteArray fingerprint(const QString &privateKeyFile);

private:
    SshTestKeys();
    QTemporaryDir dir_;
};

// The user the servers run as and accept (the current user).
QByteArray currentUserName();

class OpenSshServer
{
public:
    // hostKey: one of SshTestKeys' host key files.
    explicit OpenSshServer(const QString &hostKey = SshTestKeys::get().HostA);
    ~OpenSshServer();

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString root() const { return root_; }
    QString hostKey() const { return hostKey_; }
    // "[127.0.0.1]:PORT ssh-ed25519 AAAA..." as known_hosts holds it.
    QByteArray knownHostsLine() const;
    // Kills every process sshd started for its connections (the listener
    // stays): the client sees its connection die in the middle.
    void killSessions();
    // Stops those processes where they are (SIGSTOP): the client's
    // transfer stalls in the middle; killSessions ends them later.
    void freezeSessions();
    // sshd's log so far (for failure messages).
    QString log();

private:
    bool start();

    QTemporaryDir dir_;
    QString root_;
    QString hostKey_;
    QProcess process_;
    QByteArray log_;
    quint16 port_ = 0;
};

class PasswordSshServer
{
public:
    static constexpr const char *Password = "pass 密码";

    // prompts: pairs of prompt text and the answer expected, for the
    // keyboard-interactive login (none: that method is not offered).
    explicit PasswordSshServer(const QList<QPair<QString, QString>> &prompts = {});
    ~PasswordSshServer();

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString root() const { return root_.path(); }
    QString errors();

private:
    QTemporaryDir root_;
    QProcess process_;
    quint16 port_ = 0;
};

class SshAgent
{
public:
    SshAgent();
    ~SshAgent();
    bool isRunning() const { return running_; }
    QString socketPath() const { return socket_; }
    // ssh-add of a private key file (its passphrase, when it has one, given
    // through SSH_ASKPASS).
    bool add(const QString &privateKeyFile, const QString &passphrase = {});

private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess process_;
    bool running_ = false;
};

} // namespace testsupport
