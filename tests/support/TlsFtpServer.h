#pragma once
// A scripted FTP server over explicit TLS on 127.0.0.1, for what servers do
// wrong on protected connections: data that ends without close_notify, a
// refused upload, plain text inside the protected control stream. One
// session at a time runs on a thread of its own in blocking style (the
// client under test keeps the event loop). Commands are answered from a
// table keyed by verb; data commands run a Data script over a protected
// data connection, passive (PASV) or active (PORT).

#include "support/TlsTestKit.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

struct ssl_ctx_st;
struct ssl_st;

namespace testsupport {

class TlsFtpServer
{
public:
    struct Data {
        QByteArray preliminary = "150 Opening data connection.\r\n";
        QByteArray data;          // what RETR, LIST and MLSD send
        bool closeNotify = true;  // end the data with close_notify, or just close the connection
        bool upload = false;      // STOR: take everything that comes
        QByteArray final = "226 Transfer complete.\r\n";
    };

    // Answers before a table entry says otherwise: AUTH 234, USER 331,
    // PASS 230, PBSZ 200, PROT 200, SYST UNIX, PWD "/", CWD 250, TYPE 200,
    // REST 350, NOOP 200, QUIT 221 (and the end of the session); 502 for the
    // rest (FEAT too).
    explicit TlsFtpServer(const TestCertificate &certificate);
    ~TlsFtpServer();
    TlsFtpServer(const TlsFtpServer &) = delete;
    TlsFtpServer &operator=(const TlsFtpServer &) = delete;

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }

    // May be changed while a session runs; they apply to the next command.
    void setReply(const QByteArray &verb, const QByteArray &bytes);
    // Written in plain text into the control connection instead of a reply.
    void setPlainReply(const QByteArray &verb, const QByteArray &bytes);
    void setData(const QByteArray &verb, const Data &data);

    // The received command lines without CR LF, in order.
    QList<QByteArray> commands() const;
    QByteArray uploaded() const;
    int dataConnections() const { return dataConnections_.load(); }
    // Every data connection so far resumed the control connection's session.
    bool dataSessionsReused() const { return !dataSessionNotReused_.load(); }

private:
    struct Reply {
        QByteArray bytes;
        bool plain = false;
    };

    void run();
    void session(int fd);
    bool openDataConnection();
    void runData(ssl_st *control, const Data &data);
    void closeData();

    ssl_ctx_st *ctx_ = nullptr;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread thread_;

    mutable std::mutex mutex_;
    QHash<QByteArray, Reply> replies_;
    QHash<QByteArray, Data> data_;
    QList<QByteArray> commands_;
    QByteArray uploaded_;

    // Session thread only.
    int passiveFd_ = -1;
    quint32 activeAddress_ = 0;
    quint16 activePort_ = 0;
    bool passive_ = false;
    int dataFd_ = -1;

    std::atomic<int> dataConnections_ {0};
    std::atomic<bool> dataSessionNotReused_ {false};
};

} // namespace testsupport
