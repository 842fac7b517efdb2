/*
 * Builds the TLS pieces tests share: self-signed certificates made in memory with OpenSSL, server
 * contexts loaded from them, loopback listeners on a free port, and TlsTestServer. TlsTestServer's
 * constructor starts acceptLoop() on a thread; each accepted socket gets a Connection with its own
 * SSL object and a worker thread running the test's script on it. Connection methods wrap blocking
 * socket and OpenSSL I/O. The connection and worker lists and the notes are shared under mutex_,
 * and the destructor stops accepting before it unblocks and joins the workers and only then frees
 * their SSL objects.
 */
#include "support/TlsTestKit.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

namespace {

// BIO_get_mem_data points into the BIO's own buffer; the QByteArray copies it, so the result
// outlives BIO_free.
QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

bool addExtension(X509 *x, int nid, const QByteArray &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext)
        return false;
    const bool ok = X509_add_ext(x, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Receive and send timeout for every accepted socket, so a script waiting on a silent client gets
// control back after ten seconds.
constexpr int IoTimeoutSeconds = 10;

// Keeps the name the client sent, as it arrives with the client's hello.
int noteServerName(SSL *ssl, int *, void *)
{
    // The app data is the Connection's serverName_, set in acceptLoop(); a hello without a server
    // name stores an empty string. The callback always accepts, so any name or none lets the
    // handshake go on.
    auto *name = static_cast<QString *>(SSL_get_app_data(ssl));
    const char *sent = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    if (name)
        *name = sent ? QString::fromUtf8(sent) : QString();
    return SSL_TLSEXT_ERR_OK;
}

} // namespace

// Writes the certificate, then the key; false if the file can't be opened or either write comes up
// short.
bool TestCertificate::writePemFile(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(certificatePem) == certificatePem.size() && f.write(privateKeyPem) == privateKeyPem.size();
}

TestCertificate makeSelfSignedCertificate(const QString &commonName, const QStringList &dnsNames,
                                          const QStringList &ipAddresses, int days)
{
    // On any failure the result keeps an empty der, which isNull() reports.
    TestCertificate result;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    if (!key || !x) {
        EVP_PKEY_free(key);
        X509_free(x);
        return result;
    }
    // Version field 2 means X.509 v3, which extensions such as subject alternative names need.
    X509_set_version(x, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random serial at eight bytes in DER, with no leading zero
    // byte.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    // Valid from a day back so a small clock difference does not make it not yet valid; days = 30
    // puts notAfter 2,592,000 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(x), long(days) * 24 * 3600);
    X509_NAME *name = X509_get_subject_name(x);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Test Kit"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                               -1, -1, 0);
    // Issuer equals subject: the certificate is self-signed.
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    QStringList alternatives;
    for (const QString &d : dnsNames)
        alternatives << QStringLiteral("DNS:") + d;
    for (const QString &ip : ipAddresses)
        alternatives << QStringLiteral("IP:") + ip;
    bool ok = alternatives.isEmpty() || addExtension(x, NID_subject_alt_name, alternatives.join(QLatin1Char(',')).toUtf8());
    ok = ok && X509_sign(x, key, EVP_sha256()) > 0;
    if (ok) {
        BIO *certBio = BIO_new(BIO_s_mem());
        BIO *keyBio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(certBio, x);
        // The key is written unencrypted: no cipher, no passphrase.
        PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
        result.certificatePem = bioText(certBio);
        result.privateKeyPem = bioText(keyBio);
        BIO_free(certBio);
        BIO_free(keyBio);
        // The first i2d_X509 call only measures; the second writes into der and advances p.
        const int length = i2d_X509(x, nullptr);
        result.der.resize(length);
        auto *p = reinterpret_cast<unsigned char *>(result.der.data());
        i2d_X509(x, &p);
    }
    X509_free(x);
    EVP_PKEY_free(key);
    ERR_clear_error();
    return result;
}

// ---------------------------------------------------------------------------

QByteArray TlsTestServer::Connection::readPlainLine()
{
    // One byte per recv keeps everything past the line end in the socket for handshake() to hand
    // to OpenSSL. End of stream, an error or the timeout return what was read, possibly empty.
    QByteArray line;
    char c;
    while (true) {
        const ssize_t n = ::recv(fd_, &c, 1, 0);
        if (n <= 0)
            return line;
        line.append(c);
        if (c == '\n')
            return line;
    }
}

bool TlsTestServer::Connection::writePlain(const QByteArray &bytes)
{
    // Loops over partial sends; MSG_NOSIGNAL turns a write to a closed peer into a false return.
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool TlsTestServer::Connection::handshake()
{
    const int result = SSL_accept(ssl_);
    if (result != 1) {
        // Keeps the reason of the first queued OpenSSL error, or a generic text when the queue
        // holds none, then clears the queue.
        const unsigned long e = ERR_get_error();
        const char *reason = e ? ERR_reason_error_string(e) : nullptr;
        handshakeError_ = reason ? QString::fromUtf8(reason) : QStringLiteral("handshake failed");
        ERR_clear_error();
        return false;
    }
    return true;
}

bool TlsTestServer::Connection::sessionReused() const
{
    // Meaningful only after handshake(): true when the client resumed a session this context
    // issued.
    return SSL_session_reused(ssl_) == 1;
}

QString TlsTestServer::Connection::serverName() const
{
    return serverName_;
}

QByteArray TlsTestServer::Connection::read(qint64 count)
{
    QByteArray data;
    data.reserve(count);
    char buffer[16384];
    while (data.size() < count) {
        size_t n = 0;
        // Each read asks for at most the buffer size or what is still missing: count 20000 reads
        // up to 16384, then up to 3616. The first failure stops the loop, so fewer than count
        // bytes can come back.
        const size_t want = size_t(qMin<qint64>(sizeof buffer, count - data.size()));
        if (SSL_read_ex(ssl_, buffer, want, &n) != 1)
            break;
        data.append(buffer, qsizetype(n));
    }
    ERR_clear_error();
    return data;
}

QByteArray TlsTestServer::Connection::readLine()
{
    QByteArray line;
    char c;
    size_t n = 0;
    // One byte per read leaves later data buffered in OpenSSL for the next call; an end mid-line
    // returns the partial line.
    while (SSL_read_ex(ssl_, &c, 1, &n) == 1) {
        line.append(c);
        if (c == '\n')
            break;
    }
    ERR_clear_error();
    return line;
}

QByteArray TlsTestServer::Connection::readToEnd(bool *cleanEnd)
{
    QByteArray data;
    char buffer[16384];
    size_t n = 0;
    int result;
    while ((result = SSL_read_ex(ssl_, buffer, sizeof buffer, &n)) == 1)
        data.append(buffer, qsizetype(n));
    // The failed read's reason tells the ends apart: SSL_ERROR_ZERO_RETURN is a close_notify from
    // the client, while a bare TCP close, an error or the timeout gives false.
    const int reason = SSL_get_error(ssl_, result);
    if (cleanEnd)
        *cleanEnd = reason == SSL_ERROR_ZERO_RETURN;
    ERR_clear_error();
    return data;
}

bool TlsTestServer::Connection::write(const QByteArray &bytes)
{
    size_t n = 0;
    // An empty write succeeds without calling OpenSSL.
    const bool ok = bytes.isEmpty() || SSL_write_ex(ssl_, bytes.constData(), size_t(bytes.size()), &n) == 1;
    ERR_clear_error();
    return ok;
}

void TlsTestServer::Connection::sendCloseNotify()
{
    // A single SSL_shutdown sends close_notify and returns without waiting for the client's.
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

void TlsTestServer::Connection::close()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // Setting fd_ to -1 makes a second call do nothing; the SSL object stays until the
        // server's destructor frees it.
        fd_ = -1;
    }
}

ssl_ctx_st *newTlsServerContext(const TestCertificate &certificate, const QByteArray &sessionContext, int maxProtocol)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return nullptr;
    if (maxProtocol != 0)
        SSL_CTX_set_max_proto_version(ctx, maxProtocol);
    // Sessions resume only with a context using this same id string, so callers pick one string
    // per server.
    SSL_CTX_set_session_id_context(ctx, reinterpret_cast<const unsigned char *>(sessionContext.constData()),
                                   unsigned(sessionContext.size()));
    BIO *certBio = BIO_new_mem_buf(certificate.certificatePem.constData(), int(certificate.certificatePem.size()));
    BIO *keyBio = BIO_new_mem_buf(certificate.privateKeyPem.constData(), int(certificate.privateKeyPem.size()));
    X509 *x = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    // The context takes its own references to the certificate and key, so the parsed copies and
    // BIOs are freed below whether or not loading worked.
    const bool ok = x && key && SSL_CTX_use_certificate(ctx, x) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(x);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

int listenOnLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    // Binding port 0 lets the kernel pick a free port, which getsockname reads back; *port is
    // written only on success.
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

TlsTestServer::TlsTestServer(const TestCertificate &certificate, Script script, int maxProtocol)
    : script_(std::move(script))
{
    // A client that goes away must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Any failure leaves port_ at 0 and no acceptor thread, which isRunning() reports.
    ctx_ = newTlsServerContext(certificate, "tls-test-kit", maxProtocol);
    if (!ctx_)
        return;
    // Set on the context, so each connection's SSL object calls it with its own app data.
    SSL_CTX_set_tlsext_servername_callback(ctx_, &noteServerName);
    quint16 port = 0;
    listenFd_ = listenOnLoopback(&port);
    if (listenFd_ < 0)
        return;
    port_ = port;
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TlsTestServer::~TlsTestServer()
{
    // The acceptor is joined first so no worker or connection is added while the rest are torn
    // down.
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unblocks scripts still waiting for the client.
        for (const auto &c : connections_)
            if (c->fd_ >= 0)
                ::shutdown(c->fd_, SHUT_RDWR);
    }
    for (std::thread &t : workers_)
        if (t.joinable())
            t.join();
    // Freed only after every worker has joined, since scripts use their SSL object until they
    // return.
    for (const auto &c : connections_) {
        SSL_free(c->ssl_);
        c->close();
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    SSL_CTX_free(ctx_);
}

void TlsTestServer::acceptLoop()
{
    int index = 0;
    while (!stopping_) {
        pollfd p {listenFd_, POLLIN, 0};
        // The 50 ms poll lets the loop see stopping_ between connections.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        timeval tv {IoTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        auto connection = std::make_shared<Connection>();
        // index_ counts accepted connections from 0 in accept order.
        connection->index_ = index++;
        connection->fd_ = fd;
        connection->ssl_ = SSL_new(ctx_);
        SSL_set_fd(connection->ssl_, fd);
        // Points the SSL object at serverName_, which noteServerName() fills during the handshake.
        SSL_set_app_data(connection->ssl_, &connection->serverName_);
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back(connection);
        // The worker and connections_ each hold a shared_ptr, so the Connection lives until the
        // destructor is done with it; finished_ rises only after the script returns.
        workers_.emplace_back([this, connection] {
            script_(*connection);
            ERR_clear_error();
            ++finished_;
        });
    }
}

void TlsTestServer::note(const QString &line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.append(line);
}

QStringList TlsTestServer::notes() const
{
    // Returns a copy taken under the lock, so scripts can keep noting while a test reads it.
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

} // namespace testsupport
