/*
 * Builds SSH fixtures for tests. SshTestKeys generates client and host keys once per test program
 * in a temporary folder. OpenSshServer runs the system sshd on a free loopback port with key-only
 * login and internal-sftp rooted in a temporary folder, retrying start a few times.
 * PasswordSshServer runs a Python server script, and SshAgent runs ssh-agent on a socket in its
 * own folder and loads keys through a generated askpass script. Each child made with dieWithParent
 * receives SIGKILL when the test program exits.
 */
#include "support/SshServers.h"

#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

constexpr int StartTimeoutMs = 20000;
// Retries are needed because the port freePort returns is not reserved and may be taken before
// sshd binds it.
constexpr int StartAttempts = 5;
const char *const SshdProgram = "/usr/sbin/sshd";

// A fixture's processes die with the test program, also when it crashes.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// A failure is reported as a non-fatal gtest failure with the tool's stderr and yields empty
// output, so callers see empty bytes.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// An empty passphrase makes an unencrypted key. The path is returned even when ssh-keygen fails.
QString makeKey(const QString &dir, const QString &name, const QString &type, const QString &passphrase = {})
{
    const QString path = dir + u'/' + name;
    QStringList args {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passphrase,
                      QStringLiteral("-C"), name, QStringLiteral("-f"), path};
    // Only RSA keys get an explicit size, 3072 bits.
    if (type == u"rsa")
        args += {QStringLiteral("-b"), QStringLiteral("3072")};
    run(QStringLiteral("/usr/bin/ssh-keygen"), args);
    return path;
}

// A port nobody listens on now (sshd cannot report the one it was given for 0).
quint16 freePort()
{
    // The probe's port is released when it goes out of scope, so it is free at that moment but not
    // held. The result is 0 if even the probe cannot listen.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Every process below `root` in the process tree.
QList<pid_t> descendants(pid_t root)
{
    QList<QPair<pid_t, pid_t>> parents;  // (pid, parent)
    // Processes that exit during the scan are skipped when their stat file fails to open.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        // Text after the last ')' plus a space starts at the state field. "42 (a b) S 7 ..." gives
        // "S 7 ...", so field 1 is the parent id 7.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.append({pid, pid_t(fields[1].toInt())});
    }
    QList<pid_t> found {root};
    // found grows while it is walked, so grandchildren and deeper descendants are reached, each
    // after its parent.
    for (qsizetype i = 0; i < found.size(); ++i) {
        for (const auto &[pid, parent] : parents) {
            if (parent == found[i])
                found.append(pid);
        }
    }
    // The root itself is removed, so only its descendants remain.
    found.removeFirst();
    return found;
}

} // namespace

SshTestKeys::SshTestKeys()
{
    const QString dir = dir_.path();
    Ed25519 = makeKey(dir, QStringLiteral("client_ed25519"), QStringLiteral("ed25519"));
    Rsa = makeKey(dir, QStringLiteral("client_rsa"), QStringLiteral("rsa"));
    EncryptedEd25519 = makeKey(dir, QStringLiteral("client_encrypted"), QStringLiteral("ed25519"),
                               QString::fromUtf8(Passphrase));
    Stranger = makeKey(dir, QStringLiteral("stranger_ed25519"), QStringLiteral("ed25519"));
    HostA = makeKey(dir, QStringLiteral("host_a"), QStringLiteral("ed25519"));
    HostB = makeKey(dir, QStringLiteral("host_b"), QStringLiteral("ed25519"));
}

const SshTestKeys &SshTestKeys::get()
{
    // A function-local static generates the keys on the first call only, with thread-safe
    // initialisation, and keeps them until the program exits.
    static const SshTestKeys keys;
    return keys;
}

QByteArray SshTestKeys::publicLine(const QString &privateKeyFile)
{
    QFile file(privateKeyFile + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

QByteArray SshTestKeys::fingerprint(const QString &privateKeyFile)
{
    // "256 SHA256:abc... comment (ED25519)"
    const QByteArray line = run(QStringLiteral("/usr/bin/ssh-keygen"),
                                {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                                 QStringLiteral("-f"), privateKeyFile + QStringLiteral(".pub")});
    const QList<QByteArray> fields = line.split(' ');
    // Field 1 is the "SHA256:..." fingerprint; the result is empty when ssh-keygen failed.
    return fields.size() > 1 ? fields[1] : QByteArray();
}

QByteArray currentUserName()
{
    // The name comes from the effective user id; it is empty when no password entry exists.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QByteArray(entry->pw_name) : QByteArray();
}

OpenSshServer::OpenSshServer(const QString &hostKey)
{
    const SshTestKeys &keys = SshTestKeys::get();
    const QString dir = dir_.path();
    root_ = dir + QStringLiteral("/root");
    QDir().mkpath(root_);
    // sshd refuses a host key that others can read: a copy of our own.
    hostKey_ = dir + QStringLiteral("/host_key");
    QFile::copy(hostKey, hostKey_);
    QFile::copy(hostKey + QStringLiteral(".pub"), hostKey_ + QStringLiteral(".pub"));
    // The copy is left readable and writable by its owner only.
    QFile::setPermissions(hostKey_, QFile::ReadOwner | QFile::WriteOwner);

    QFile authorized(dir + QStringLiteral("/authorized_keys"));
    if (authorized.open(QIODevice::WriteOnly)) {
        // The Stranger key is never written here, so logins with it are refused.
        for (const QString &key : {keys.Ed25519, keys.Rsa, keys.EncryptedEd25519})
            authorized.write(SshTestKeys::publicLine(key) + '\n');
    }
    authorized.close();

    // Run as root, sshd wants its privilege separation folder.
    if (::geteuid() == 0)
        ::mkdir("/run/sshd", 0755);

    // The loop makes up to five attempts and stops at the first success; if all fail, port_ is
    // never set by start.
    for (int attempt = 0; attempt < StartAttempts && !start(); ++attempt) {
    }
}

bool OpenSshServer::start()
{
    // Each attempt takes a fresh port and rewrites the config file.
    const quint16 port = freePort();
    if (port == 0)
        return false;
    const QString dir = dir_.path();
    const QString config = dir + QStringLiteral("/sshd_config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // StrictModes off: the temporary folder lies under /tmp, which everyone
    // may write, and sshd's check of the path to authorized_keys refuses that.
    // UsePAM off: PAM needs root; without it sshd checks only keys here.
    const QString text = QStringLiteral(
        "ListenAddress 127.0.0.1:%1\n"
        "HostKey %2\n"
        "PidFile none\n"
        "AuthorizedKeysFile %3/authorized_keys\n"
        "StrictModes no\n"
        "UsePAM no\n"
        "PubkeyAuthentication yes\n"
        "PasswordAuthentication no\n"
        "KbdInteractiveAuthentication no\n"
        "PermitRootLogin prohibit-password\n"
        "AllowAgentForwarding no\n"
        "AllowTcpForwarding no\n"
        "X11Forwarding no\n"
        "PrintMotd no\n"
        "MaxStartups 50\n"
        "LogLevel VERBOSE\n"
        "Subsystem sftp internal-sftp -d %4\n")
                             .arg(port)
                             .arg(hostKey_, dir, root_);
    file.write(text.toUtf8());
    file.close();

    // dieWithParent runs in the child before sshd is executed.
    process_.setChildProcessModifier(dieWithParent);
    // -e sends sshd's log to stderr; merging the channels lets readAll collect it into log_.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromLatin1(SshdProgram),
                   {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
    if (!process_.waitForStarted(StartTimeoutMs))
        return false;
    QDeadlineTimer deadline(StartTimeoutMs);
    // sshd is ready only once it logs listening on exactly this port. An exit or the deadline
    // counts as a failed attempt.
    const QByteArray ready = "Server listening on 127.0.0.1 port " + QByteArray::number(port);
    while (!deadline.hasExpired()) {
        if (log_.contains(ready)) {
            port_ = port;
            return true;
        }
        if (process_.state() == QProcess::NotRunning)
            break;
        process_.waitForReadyRead(100);
        log_ += process_.readAll();
    }
    // log_ keeps the output of failed attempts, and the process is killed before the next attempt
    // reuses process_.
    log_ += process_.readAll();
    process_.kill();
    process_.waitForFinished(3000);
    return false;
}

OpenSshServer::~OpenSshServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Session processes are killed first, because terminate signals only the listening process.
    killSessions();
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QByteArray OpenSshServer::knownHostsLine() const
{
    const QList<QByteArray> fields = SshTestKeys::publicLine(hostKey_).split(' ');
    if (fields.size() < 2)
        return {};
    // Ports other than 22 take the bracketed "[host]:port" form in known_hosts; the key's comment
    // is dropped.
    return "[127.0.0.1]:" + QByteArray::number(port_) + ' ' + fields[0] + ' ' + fields[1];
}

void OpenSshServer::killSessions()
{
    const pid_t listener = pid_t(process_.processId());
    // processId is 0 when no process is running.
    if (listener <= 0)
        return;
    // Children first in the list, so parents cannot start new ones after.
    const QList<pid_t> pids = descendants(listener);
    for (const pid_t pid : pids)
        ::kill(pid, SIGKILL);
}

void OpenSshServer::freezeSessions()
{
    const pid_t listener = pid_t(process_.processId());
    if (listener <= 0)
        return;
    // SIGSTOP freezes only the descendants; the listener keeps accepting, while frozen sessions
    // hold their connections without answering.
    for (const pid_t pid : descendants(listener))
        ::kill(pid, SIGSTOP);
}

QString OpenSshServer::log()
{
    // Output not yet read is appended first, so the log includes everything sshd has written so
    // far.
    log_ += process_.readAll();
    return QString::fromLocal8Bit(log_);
}

PasswordSshServer::PasswordSshServer(const QList<QPair<QString, QString>> &prompts)
{
    QStringList args {QStringLiteral(BW_SSHD_PASSWORD_SCRIPT),
                      QStringLiteral("--port"),
                      QStringLiteral("0"),
                      QStringLiteral("--watch-stdin"),
                      QStringLiteral("--host-key"),
                      SshTestKeys::get().HostA,
                      QStringLiteral("--user"),
                      QString::fromLocal8Bit(currentUserName()),
                      QStringLiteral("--password"),
                      QString::fromUtf8(Password),
                      QStringLiteral("--root"),
                      root_.path()};
    // Each prompt adds three arguments: the flag, the prompt text and its answer.
    for (const auto &[prompt, answer] : prompts)
        args += {QStringLiteral("--prompt"), prompt, answer};
    process_.setChildProcessModifier(dieWithParent);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (process_.waitForStarted(StartTimeoutMs))
        port_ = readAnnouncedPort(process_, StartTimeoutMs);
}

PasswordSshServer::~PasswordSshServer()
{
    stopServerProcess(process_);
}

QString PasswordSshServer::errors()
{
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

SshAgent::SshAgent()
{
    socket_ = dir_.path() + QStringLiteral("/agent.sock");
    process_.setChildProcessModifier(dieWithParent);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("/usr/bin/ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket_});
    if (!process_.waitForStarted(StartTimeoutMs))
        return;
    QDeadlineTimer deadline(StartTimeoutMs);
    // The agent counts as running once its socket file exists. waitForReadyRead serves here as a
    // 50 ms pause; running_ is set only on success.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (QFileInfo::exists(socket_)) {
            running_ = true;
            return;
        }
        process_.waitForReadyRead(50);
    }
}

SshAgent::~SshAgent()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool SshAgent::add(const QString &privateKeyFile, const QString &passphrase)
{
    const QString askpass = dir_.path() + QStringLiteral("/askpass.sh");
    QFile script(askpass);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray quoted = passphrase.toUtf8();
    // Each ' becomes '\'' inside the single-quoted printf argument, so a'b is written as 'a'\''b'.
    quoted.replace('\'', "'\\''");
    script.write("#!/bin/sh\nprintf '%s\\n' '" + quoted + "'\n");
    script.close();
    // Only the owner may read, write or run the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess add;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSH_AUTH_SOCK"), socket_);
    env.insert(QStringLiteral("SSH_ASKPASS"), askpass);
    // SSH_ASKPASS_REQUIRE=force makes ssh-add ask the askpass script rather than a terminal.
    env.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    add.setProcessEnvironment(env);
    // Standard input reads nothing, so the passphrase can come only from the askpass script.
    add.setStandardInputFile(QProcess::nullDevice());
    add.start(QStringLiteral("/usr/bin/ssh-add"), {privateKeyFile});
    // A timeout or a non-zero exit code counts as failure and is reported to gtest.
    if (!add.waitForFinished(30000) || add.exitCode() != 0) {
        ADD_FAILURE() << "ssh-add failed: " << add.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

} // namespace testsupport
