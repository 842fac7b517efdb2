/*
 * Wraps an asynchronous socket, a host lookup and a TLS session, and turns their signals into the
 * owner's std::function events. Socket readiness comes only through the TLS session's socketEvent
 * signal, lookups come through HostLookup::finished, and a one-second QTimer counts down the
 * time-out in whole seconds. Operations report failures by leaving the socket error number in
 * lastError_ and never by throwing. A client sets the server and port, then either resolves the
 * host and calls UseResolvedAddress or calls SetAddress, then calls Connect. A server object calls
 * Listen, and a second object calls Accept with it as the listener. Data is then moved with Send
 * and Receive from OnRead and OnWrite.
 */
#include "engine/TMSocket.h"

#include "platform/AsyncSocket.h"
#include "platform/EventLoop.h"
#include "platform/HostLookup.h"
#include "platform/TlsSession.h"
#include "platform/WinSock.h"

using namespace platform;

namespace {
constexpr int CountdownTickMs = 1000;
// A socket that is still connecting also waits for the connect result; an accepted socket is
// already connected and needs no connect bit.
constexpr int ConnectMask = SocketRead | SocketWrite | SocketConnect | SocketClose;
constexpr int AcceptedMask = SocketRead | SocketWrite | SocketClose;
constexpr int ListenBacklog = 2;
} // namespace

// tls_ is built over socket_, so socket_ must be initialized first; the header declares the
// members in that order.
TMSocket::TMSocket(QObject *owner)
    : QObject(owner), socket_(new AsyncSocket(this)), lookup_(new HostLookup(this)),
      tls_(new TlsSession(socket_, {}, this))
{
    connect(tls_, &TlsSession::socketEvent, this, &TMSocket::onSocketEvent);
    connect(lookup_, &HostLookup::finished, this, &TMSocket::onLookupFinished);
    timer_.setInterval(CountdownTickMs);
    connect(&timer_, &QTimer::timeout, this, &TMSocket::onTimerTick);
}

TMSocket::~TMSocket() = default;

void TMSocket::SetServer(const QString &server)
{
    const QString trimmed = server.trimmed();
    server_ = trimmed;
    if (trimmed.isEmpty())
        return;
    quint32 address = 0;
    QHostAddress v6;
    if (trimmed.at(0).isDigit() && trimmed.at(0) <= QLatin1Char('9') && parseIPv4(trimmed, &address)) {
        serverAddress_ = trimmed;
        hostName_.clear();
    } else if (trimmed.contains(QLatin1Char(':')) && parseAddress(trimmed, &v6)) {
        serverAddress_ = formatAddress(v6);
        hostName_.clear();
    } else {
        hostName_ = trimmed;
        serverAddress_.clear();
    }
}

void TMSocket::SetPort(quint16 port)
{
    port_ = port;
    targetPort_ = port;
}

int TMSocket::SocketHandle() const
{
    return socket_->descriptor();
}

bool TMSocket::Encrypted() const
{
    return tls_->state() != TlsSession::Plain;
}

int TMSocket::ShutdownTls()
{
    return tls_->shutdown();
}

int TMSocket::ShutdownSend()
{
    return socket_->shutdownSend();
}

void TMSocket::CreateSocket()
{
    if (socket_->isOpen())
        return;
    // The TLS state and the record of how the last stream ended are cleared only when a new socket
    // is created; an open socket is kept as is.
    tls_->reset();
    tlsEnd_ = {};
    lastError_ = socket_->create();
}

// Unlike Close, this never raises OnDisconnect and leaves a new socket ready.
void TMSocket::ResetSocket()
{
    tls_->reset();
    socket_->close();
    socketConnected_ = false;
    CreateSocket();
}

void TMSocket::CloseSilently()
{
    lookup_->cancel();
    StartTimeout(0);
    tls_->reset();
    socket_->close();
    socketConnected_ = false;
}

void TMSocket::SetAddress(const QString &address)
{
    QHostAddress parsed;
    // Text that does not parse becomes the all-ones IPv4 address rather than leaving the previous
    // target.
    targetAddress_ = parseAddress(address, &parsed) ? parsed : QHostAddress(0xFFFFFFFFu);
}

void TMSocket::UseResolvedAddress()
{
    // After an empty lookup this is 0.0.0.0.
    targetAddress_ = resolvedAddresses_.value(0, QHostAddress(quint32(0)));
}

QString TMSocket::AddressText() const
{
    return formatAddress(targetAddress_);
}

bool TMSocket::AddressIsIPv6() const
{
    bool isV4 = false;
    targetAddress_.toIPv4Address(&isV4);
    return !isV4 && targetAddress_.protocol() == QAbstractSocket::IPv6Protocol;
}

void TMSocket::Resolve(const QString &hostName)
{
    // A second call while a lookup is pending is ignored, and so is its host name.
    if (lookup_->pending())
        return;
    lookup_->start(hostName);
    lastError_ = 0;
    StartTimeout(timeOut_);
}

void TMSocket::Connect()
{
    socket_->select(ConnectMask);
    int error = socket_->connect(targetAddress_, targetPort_);
    // A non-blocking connect normally reports WSAEWOULDBLOCK, which is hidden unless
    // ReportWouldBlock is set. The countdown starts only when no error remains.
    if (error == WSAEWOULDBLOCK && !reportWouldBlock_)
        error = 0;
    lastError_ = error;
    if (lastError_ == 0)
        StartTimeout(timeOut_);
}

void TMSocket::Listen()
{
    // Binding must succeed before accept events are selected and listening starts; the first
    // failure is left in lastError_.
    lastError_ = socket_->bind(targetAddress_, targetPort_);
    if (lastError_ != 0)
        return;
    socket_->select(SocketAccept);
    lastError_ = socket_->listen(ListenBacklog);
}

void TMSocket::Accept(TMSocket &listener)
{
    QHostAddress address;
    quint16 port = 0;
    tlsEnd_ = {};
    lastError_ = socket_->accept(*listener.socket_, &address, &port);
    if (lastError_ != 0)
        return;
    // The peer's address and port become this socket's target, so AddressText shows the peer.
    targetAddress_ = address;
    targetPort_ = port;
    socketConnected_ = true;
    socket_->select(AcceptedMask);
}

void TMSocket::Close()
{
    lookup_->cancel();
    StartTimeout(0);
    // The lookup and countdown stop even when the socket is already closed, but OnDisconnect is
    // raised only for a socket that was open.
    if (!socket_->isOpen())
        return;
    tls_->reset();
    lastError_ = socket_->close();
    socketConnected_ = false;
    if (OnDisconnect)
        OnDisconnect(this);
}

// A positive count clears the error. A zero result returns 0 and leaves lastError_ untouched. A
// negative result also returns 0 and stores the error, with WSAEWOULDBLOCK stored as 0 unless
// reported. So the caller must read LastError to tell these cases apart: a -1 with WSAEWOULDBLOCK
// returns 0 with LastError 0.
qint64 TMSocket::transfer(qint64 result, int error)
{
    if (result > 0) {
        lastError_ = 0;
        return result;
    }
    if (result == 0)
        return 0;
    lastError_ = (error == WSAEWOULDBLOCK && !reportWouldBlock_) ? 0 : error;
    return 0;
}

qint64 TMSocket::Send(const char *buffer, qint64 length)
{
    int error = 0;
    const qint64 n = tls_->send(buffer, length, false, &error);
    return transfer(n, error);
}

qint64 TMSocket::SendUrgent(const char *buffer, qint64 length)
{
    int error = 0;
    const qint64 n = tls_->send(buffer, length, true, &error);
    return transfer(n, error);
}

qint64 TMSocket::Receive(char *buffer, qint64 size)
{
    int error = 0;
    const qint64 n = tls_->receive(buffer, size, &error);
    return transfer(n, error);
}

qint64 TMSocket::SendFile(int fileFd, qint64 offset, qint64 count)
{
    // Encrypted data must pass through the TLS session, so the unsupported result is returned
    // without touching the file.
    if (Encrypted()) {
        lastError_ = 0;
        return AsyncSocket::SendFileUnsupported;
    }
    int error = 0;
    const qint64 n = socket_->sendFile(fileFd, offset, count, &error);
    if (n == AsyncSocket::SendFileUnsupported || n == AsyncSocket::SendFileReadFailed) {
        lastError_ = 0;
        return n;
    }
    // Unlike transfer, a zero result here also clears lastError_.
    if (n == 0) {
        lastError_ = 0;
        return 0;
    }
    return transfer(n, error);
}

QString TMSocket::LocalAddress()
{
    QHostAddress address;
    quint16 port = 0;
    lastError_ = socket_->localAddress(&address, &port);
    return lastError_ == 0 ? formatAddress(address) : QString();
}

quint16 TMSocket::LocalPort()
{
    QHostAddress address;
    quint16 port = 0;
    lastError_ = socket_->localAddress(&address, &port);
    return lastError_ == 0 ? port : 0;
}

void TMSocket::StartTimeout(int seconds)
{
    timer_.stop();
    // Zero or a negative value only stops the countdown.
    if (seconds > 0) {
        countdown_ = seconds;
        timer_.start();
    }
}

void TMSocket::DoLookupDone()
{
    if (OnLookupDone)
        OnLookupDone(this);
}

bool TMSocket::event(QEvent *e)
{
    if (e->type() == MessageEvent::eventType()) {
        const int message = static_cast<MessageEvent *>(e)->message;
        // Messages up to WM_USER+1 are consumed without being forwarded, and every such event
        // counts as handled.
        if (message > WM_USER + 1 && OnMessage)
            OnMessage(message);
        return true;
    }
    return QObject::event(e);
}

void TMSocket::onTimerTick()
{
    // The timer keeps running below zero until re-armed or stopped; only the
    // tick that reaches zero counts.
    if (--countdown_ != 0)
        return;
    // A handler for OnTimeOut replaces the default Close.
    if (OnTimeOut)
        OnTimeOut(this);
    else
        Close();
}

void TMSocket::onLookupFinished(int error, const QList<QHostAddress> &addresses)
{
    StartTimeout(0);
    lastError_ = error;
    // A failed lookup keeps the addresses of the previous one.
    if (error == 0)
        resolvedAddresses_ = addresses;
    DoLookupDone();
}

void TMSocket::onSocketEvent(int event, int error)
{
    lastError_ = error;
    switch (event) {
    case SocketRead:
        if (OnRead)
            OnRead(this);
        // The countdown stops after OnRead returns, so a countdown armed inside that handler does
        // not survive.
        StartTimeout(0);
        break;
    case SocketWrite:
        if (OnWrite)
            OnWrite(this);
        break;
    case SocketAccept:
        if (OnAccept)
            OnAccept(this);
        break;
    case SocketConnect:
        // socketConnected_ is updated before OnConnect, so the handler sees whether the attempt
        // succeeded.
        socketConnected_ = error == 0;
        StartTimeout(0);
        if (OnConnect)
            OnConnect(this);
        break;
    case SocketClose:
        // The TLS outcome is saved before reset discards it; this is what LastTlsEnd returns
        // inside OnDisconnect.
        tlsEnd_.encrypted = tls_->isEncrypted();
        tlsEnd_.closeNotify = tls_->peerClosedCleanly();
        tlsEnd_.errorText = tls_->errorText();
        tls_->reset();
        socket_->close();
        socketConnected_ = false;
        if (OnDisconnect)
            OnDisconnect(this);
        break;
    default:
        break;
    }
}
