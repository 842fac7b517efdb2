/*
 * Runs the scripted FTP server on one background thread. run() takes one control connection at a
 * time and hands it to session(), which reads command lines, logs them, and answers from the
 * scripted tables or a built-in table. AUTH switches the control connection to TLS, and PASV or
 * PORT decides where the next data connection comes from. A data command then goes through
 * openDataConnection() and runData(), which speaks TLS on that connection with the same context.
 * The tables, the command log and the upload are shared with the test thread under mutex_.
 */
#include "support/TlsFtpServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Every accepted socket gets this send and receive timeout, so a silent client blocks a read or
// write for at most ten seconds; WaitMs is the same limit for a passive data connection to arrive.
constexpr int IoTimeoutSeconds = 10;
constexpr int WaitMs = IoTimeoutSeconds * 1000;

void setTimeouts(int fd)
{
    timeval tv {IoTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Writes straight to the socket and loops over partial sends; MSG_NOSIGNAL makes a write to a
// closed peer return false instead of raising SIGPIPE.
bool writeRaw(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// An empty reply counts as written without calling OpenSSL; the error queue is cleared so a
// failure leaves nothing for the next SSL call on this thread.
bool writeTls(SSL *ssl, const QByteArray &bytes)
{
    size_t n = 0;
    const bool ok = bytes.isEmpty() || SSL_write_ex(ssl, bytes.constData(), size_t(bytes.size()), &n) == 1;
    ERR_clear_error();
    return ok;
}

// One line with its line end; empty when the connection ended.
QByteArray readLine(int fd, SSL *ssl)
{
    // One byte per call takes nothing past the line end out of the socket or OpenSSL. An end or
    // timeout mid-line returns the bytes read so far.
    QByteArray line;
    char c;
    for (;;) {
        if (ssl) {
            size_t n = 0;
            if (SSL_read_ex(ssl, &c, 1, &n) != 1) {
                ERR_clear_error();
                return line;
            }
        } else if (::recv(fd, &c, 1, 0) != 1) {
            return line;
        }
        line.append(c);
        if (c == '\n')
            return line;
    }
}

// Waits up to ms for a pending connection; -1 on timeout, poll error or failed accept.
int acceptWithin(int listenFd, int ms)
{
    pollfd p {listenFd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return -1;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        setTimeouts(fd);
    return fd;
}

} // namespace

// SIGPIPE is ignored process-wide so a write to a connection the client dropped fails instead of
// ending the test program. Any failure leaves port_ at 0 and no thread started, which isRunning()
// reports.
TlsFtpServer::TlsFtpServer(const TestCertificate &certificate)
{
    std::signal(SIGPIPE, SIG_IGN);
    ctx_ = newTlsServerContext(certificate, "tls-ftp-server");
    if (!ctx_)
        return;
    quint16 port = 0;
    listenFd_ = listenOnLoopback(&port);
    if (listenFd_ < 0)
        return;
    port_ = port;
    thread_ = std::thread([this] { run(); });
}

TlsFtpServer::~TlsFtpServer()
{
    // run() and session() check stopping_ every 50 ms; a read already under way ends at the latest
    // with the socket timeout, so the join can take that long.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    SSL_CTX_free(ctx_);
}

void TlsFtpServer::setReply(const QByteArray &verb, const QByteArray &bytes)
{
    // Replaces any earlier entry for the verb, a plain one included; verbs must be upper case
    // because session() upper-cases what it looks up.
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[verb] = Reply {bytes, false};
}

void TlsFtpServer::setPlainReply(const QByteArray &verb, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[verb] = Reply {bytes, true};
}

void TlsFtpServer::setData(const QByteArray &verb, const Data &data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    data_[verb] = data;
}

QList<QByteArray> TlsFtpServer::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

QByteArray TlsFtpServer::uploaded() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return uploaded_;
}

void TlsFtpServer::run()
{
    // session() returns only when its client leaves; the data socket and passive listener are
    // closed afterwards so the next session starts with neither.
    while (!stopping_) {
        const int fd = acceptWithin(listenFd_, 50);
        if (fd < 0)
            continue;
        session(fd);
        closeData();
        if (passiveFd_ >= 0) {
            ::close(passiveFd_);
            passiveFd_ = -1;
        }
        ::close(fd);
    }
}

void TlsFtpServer::session(int fd)
{
    SSL *ssl = nullptr;
    // Replies go in plain text when asked or while no TLS is negotiated, otherwise through the
    // control connection's TLS.
    const auto answer = [&](const QByteArray &bytes, bool plain) {
        return plain || !ssl ? writeRaw(fd, bytes) : writeTls(ssl, bytes);
    };
    // The greeting is always plain, as explicit TLS starts only after AUTH.
    answer("220 TLS test server ready.\r\n", true);
    while (!stopping_) {
        pollfd p {fd, POLLIN, 0};
        // Decrypted bytes OpenSSL already holds are invisible to poll, so poll is asked only when
        // none are pending; the 50 ms wait lets the loop notice stopping_.
        if ((!ssl || SSL_pending(ssl) == 0) && ::poll(&p, 1, 50) == 0)
            continue;
        QByteArray line = readLine(fd, ssl);
        if (line.isEmpty())
            break;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // The verb is the first space-separated word upper-cased, so "retr a.txt" looks up "RETR";
        // an empty line gives an empty verb and ends in 502.
        const QByteArray verb = line.split(' ').first().toUpper();
        Reply reply;
        bool scripted = false;
        Data data;
        bool dataCommand = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Logged before any lookup, so commands() also lists lines answered by 502 or plain
            // text.
            commands_.append(line);
            if (const auto found = replies_.constFind(verb); found != replies_.constEnd()) {
                reply = *found;
                scripted = true;
            }
            if (const auto found = data_.constFind(verb); found != data_.constEnd()) {
                data = *found;
                dataCommand = true;
            }
        }
        // A plain reply overrides all other handling, AUTH included, and leaves the TLS state as
        // it was.
        if (scripted && reply.plain) {
            answer(reply.bytes, true);
            continue;
        }
        // The 234 (or scripted answer) goes out in plain before SSL_accept, since the client
        // starts its handshake only after reading it; a failed handshake ends the session. Once
        // TLS is up, a later AUTH is handled like any other verb.
        if (verb == "AUTH" && !ssl) {
            answer(scripted ? reply.bytes : QByteArray("234 Proceed with negotiation.\r\n"), true);
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1)
                break;
            continue;
        }
        if (verb == "PASV" && !scripted) {
            closeData();
            if (passiveFd_ >= 0)
                ::close(passiveFd_);
            quint16 port = 0;
            passiveFd_ = listenOnLoopback(&port);
            passive_ = true;
            // The port goes out as two bytes, high then low: port 50000 gives 195,80 (195 × 256 +
            // 80).
            answer("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256) + ','
                     + QByteArray::number(port % 256) + ").\r\n",
                 false);
            continue;
        }
        if (verb == "PORT" && !scripted) {
            // The argument h1,h2,h3,h4,p1,p2 becomes an address from the four bytes and port p1 ×
            // 256 + p2; with another field count the previous target stays and 200 is still sent.
            const QList<QByteArray> f = line.mid(5).trimmed().split(',');
            closeData();
            if (f.size() == 6) {
                activeAddress_ = (f[0].toUInt() << 24) | (f[1].toUInt() << 16) | (f[2].toUInt() << 8) | f[3].toUInt();
                activePort_ = quint16(f[4].toUInt() * 256 + f[5].toUInt());
                passive_ = false;
            }
            answer("200 PORT command successful.\r\n", false);
            continue;
        }
        // Sends the preliminary reply, runs the transfer and sends the final reply even when no
        // data connection could be opened.
        if (dataCommand) {
            answer(data.preliminary, false);
            runData(ssl, data);
            answer(data.final, false);
            continue;
        }
        if (scripted) {
            answer(reply.bytes, false);
            continue;
        }
        // Consulted only when no table entry matched; QUIT is the one verb here that also ends the
        // session.
        static const QHash<QByteArray, QByteArray> standard = {
            {"USER", "331 Password required.\r\n"},   {"PASS", "230 Logged in.\r\n"},
            {"PBSZ", "200 PBSZ=0\r\n"},               {"PROT", "200 Protection set to Private.\r\n"},
            {"SYST", "215 UNIX Type: L8\r\n"},        {"PWD", "257 \"/\" is the current directory.\r\n"},
            {"CWD", "250 Directory changed.\r\n"},    {"TYPE", "200 Type set.\r\n"},
            {"REST", "350 Restarting.\r\n"},           {"NOOP", "200 NOOP ok.\r\n"},
            {"QUIT", "221 Goodbye.\r\n"},
        };
        answer(standard.value(verb, "502 Command not implemented.\r\n"), false);
        if (verb == "QUIT")
            break;
    }
    // The control connection's TLS ends with close_notify before run() closes the socket.
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ERR_clear_error();
}

bool TlsFtpServer::openDataConnection()
{
    // Reuses an open data connection; otherwise accepts on the PASV listener within WaitMs or
    // connects to the PORT target, and fails when neither was set up. dataConnections_ counts only
    // newly opened connections.
    if (dataFd_ >= 0)
        return true;
    if (passive_) {
        if (passiveFd_ < 0)
            return false;
        dataFd_ = acceptWithin(passiveFd_, WaitMs);
    } else if (activePort_ != 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(activeAddress_);
        sa.sin_port = htons(activePort_);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) {
            setTimeouts(fd);
            dataFd_ = fd;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    if (dataFd_ >= 0)
        ++dataConnections_;
    return dataFd_ >= 0;
}

void TlsFtpServer::runData(ssl_st *, const Data &data)
{
    if (!openDataConnection())
        return;
    // The data connection does its own TLS server handshake with the control connection's context,
    // so the client can resume the control session on it.
    SSL *ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, dataFd_);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        closeData();
        return;
    }
    // One fresh handshake is enough for dataSessionsReused() to report false from then on.
    if (SSL_session_reused(ssl) != 1)
        dataSessionNotReused_ = true;
    // An upload is read until the stream ends; only a close_notify from the client counts as a
    // clean end, and only then is close_notify sent back. uploaded_ holds the latest upload alone.
    if (data.upload) {
        QByteArray received;
        char buffer[16384];
        size_t n = 0;
        bool clean = false;
        for (;;) {
            const int result = SSL_read_ex(ssl, buffer, sizeof buffer, &n);
            if (result != 1) {
                clean = SSL_get_error(ssl, result) == SSL_ERROR_ZERO_RETURN;
                break;
            }
            received.append(buffer, qsizetype(n));
        }
        if (clean)
            SSL_shutdown(ssl);
        std::lock_guard<std::mutex> lock(mutex_);
        uploaded_ = received;
    } else {
        // Without closeNotify the socket is just closed by closeData(), so the client sees the
        // data end without close_notify.
        writeTls(ssl, data.data);
        if (data.closeNotify)
            SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
    closeData();
}

void TlsFtpServer::closeData()
{
    // Resetting dataFd_ to -1 makes repeated calls do nothing and lets openDataConnection() open a
    // new one.
    if (dataFd_ >= 0) {
        ::close(dataFd_);
        dataFd_ = -1;
    }
}

} // namespace testsupport
