/*
 * A loopback FTP server driven entirely by tables the test fills in. Each accepted control
 * connection replaces the previous one as client_ and gets a greeting. onReadyRead records every
 * byte and hands each CR LF line to handleCommand, which picks one of four answers: a scripted
 * reply, built-in ABOR/PASV/EPSV/EPRT/PORT handling, a data action, or 502. Data actions go from
 * startData through a passive listener or an outgoing connection, then onDataSocketReady, then
 * finishData, sharing dataRunning_, currentData_ and dataSocket_. Every reply goes through queue
 * and flushSome, which can write it in timed chunks and hang up once the last byte is out.
 */
#include "support/ScriptedFtpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace testsupport {

// The default server listens on IPv4 loopback.
ScriptedFtpServer::ScriptedFtpServer() : ScriptedFtpServer(Loopback::IPv4) {}

ScriptedFtpServer::ScriptedFtpServer(Loopback loopback)
    : server_(new QTcpServer(this)), ipv6_(loopback == Loopback::IPv6)
{
    // Port 0 takes any free port; port() reports the one chosen.
    server_->listen(ipv6_ ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, &ScriptedFtpServer::onNewConnection);
    // This is the default greeting, used until setGreeting or setGreetings replaces it.
    greetings_ = {{"220 Scripted server ready.\r\n"}};
}

bool ScriptedFtpServer::ipv6LoopbackAvailable()
{
    // The probe listener closes again when probe goes out of scope at return.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

ScriptedFtpServer::~ScriptedFtpServer() = default;

quint16 ScriptedFtpServer::port() const
{
    return server_->serverPort();
}

void ScriptedFtpServer::setGreetings(const QList<ServerAction> &greetings)
{
    greetings_ = greetings;
}

void ScriptedFtpServer::setGreeting(const QByteArray &bytes, bool closeAfter)
{
    greetings_ = {{bytes, closeAfter}};
}

void ScriptedFtpServer::setReplies(const QByteArray &verb, const QList<ServerAction> &replies)
{
    // The verb is uppercased so it matches the uppercased verb handleCommand looks up, and the
    // index is reset so the list starts again at its first reply.
    replies_[verb.toUpper()] = replies;
    replyIndex_[verb.toUpper()] = 0;
}

void ScriptedFtpServer::setReply(const QByteArray &verb, const QByteArray &bytes, bool closeAfter)
{
    setReplies(verb, {{bytes, closeAfter}});
}

void ScriptedFtpServer::scriptStandardSession()
{
    setReply("USER", "331 Password required.\r\n");
    setReply("PASS", "230 Logged in.\r\n");
    setReply("SYST", "215 UNIX Type: L8\r\n");
    setReply("REST", "350 Restarting.\r\n");
    setReply("PWD", "257 \"/\" is the current directory.\r\n");
    setReply("CWD", "250 Directory changed.\r\n");
    setReply("NOOP", "200 NOOP ok.\r\n");
    // QUIT's reply is followed by a hang-up once it has been sent.
    setReply("QUIT", "221 Goodbye.\r\n", true);
}

void ScriptedFtpServer::setWriteChunk(int bytes)
{
    writeChunk_ = bytes;
}

QList<QByteArray> ScriptedFtpServer::commands() const
{
    // received_ holds bytes from every connection, old clients included. For example, "USER
    // a\r\nPASS b\r\n" splits into "USER a\r", "PASS b\r" and "", then becomes "USER a" and "PASS
    // b". An unterminated last line is kept.
    QList<QByteArray> lines = received_.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

QList<QByteArray> ScriptedFtpServer::verbs() const
{
    QList<QByteArray> result;
    // Unlike handleCommand, this does not drop leading bytes of 0xF0 and above before taking the
    // first word.
    for (const QByteArray &line : commands())
        result.append(line.split(' ').first().toUpper());
    return result;
}

bool ScriptedFtpServer::clientConnected() const
{
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

void ScriptedFtpServer::onNewConnection()
{
    // Each new socket becomes the current client. The per-connection buffers and the pending
    // hang-up are reset so nothing from the previous client leaks into it.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        if (client_)
            client_->deleteLater();
        client_ = socket;
        ++connections_;
        lineBuffer_.clear();
        outgoing_.clear();
        closeWhenSent_ = false;
        // Urgent bytes (the Telnet data mark of an abort) stay in the stream,
        // so received() shows every byte in order.
        const int on = 1;
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedFtpServer::onReadyRead);
        // connections_ counts from 1, so the index is clamped to the last greeting. With two
        // greetings, the third connection gets entry min(2, 1) = 1.
        if (!greetings_.isEmpty())
            queue(greetings_.at(qMin(connections_ - 1, int(greetings_.size()) - 1)));
        // The drip timer starts only here, so setDrip takes effect from the next connection.
        if (dripTimer_)
            dripTimer_->start();
    }
}

void ScriptedFtpServer::setDrip(const QByteArray &bytes, int intervalMs)
{
    drip_ = bytes;
    // The old timer is deleted in every case; an interval of 0 or less leaves no timer, which ends
    // dripping.
    delete dripTimer_;
    dripTimer_ = nullptr;
    if (intervalMs <= 0)
        return;
    dripTimer_ = new QTimer(this);
    dripTimer_->setInterval(intervalMs);
    connect(dripTimer_, &QTimer::timeout, this, &ScriptedFtpServer::dripOnce);
}

void ScriptedFtpServer::dripOnce()
{
    // Once the client is gone the timer stops; the next connection restarts it.
    if (!clientConnected()) {
        dripTimer_->stop();
        return;
    }
    client_->write(drip_);
}

void ScriptedFtpServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    const QByteArray bytes = socket->readAll();
    received_ += bytes;
    // Bytes from a replaced client are recorded but never answered.
    if (socket != client_)
        return;
    lineBuffer_ += bytes;
    qsizetype end;
    // Only CR LF ends a command; a partial line stays in lineBuffer_ until the rest arrives.
    while ((end = lineBuffer_.indexOf("\r\n")) >= 0) {
        const QByteArray line = lineBuffer_.left(end);
        lineBuffer_.remove(0, end + 2);
        handleCommand(line);
    }
}

void ScriptedFtpServer::handleCommand(const QByteArray &rawLine)
{
    // Telnet bytes before a command ("\xff\xf4\xff\xf2ABOR") are not part of it.
    QByteArray line = rawLine;
    // Every leading byte of 0xF0 or above is removed, so Telnet interrupt bytes in front of ABOR
    // leave just "ABOR".
    while (!line.isEmpty() && quint8(line.at(0)) >= 0xF0)
        line.remove(0, 1);
    const QByteArray verb = line.split(' ').first().toUpper();
    const auto found = replies_.constFind(verb);
    // A verb given an empty reply list counts as unscripted.
    const bool scripted = found != replies_.constEnd() && !found->isEmpty();
    // ABOR always ends a running transfer and drops the data socket, even when scripted. A
    // scripted ABOR then falls through to the reply table below.
    if (verb == "ABOR") {
        const bool running = dataRunning_;
        dataRunning_ = false;
        if (dataSocket_)
            dataSocket_->abort();
        if (!scripted) {
            // As servers answer: the transfer's own reply, then ABOR's.
            queue({QByteArray(running ? "426 Connection closed; transfer aborted.\r\n" : "")
                   + "226 ABOR command successful.\r\n"});
            return;
        }
    }
    // The built-in PASV, EPSV, EPRT and PORT answers apply only once some data action is set;
    // otherwise these verbs get 502 unless scripted.
    if (!scripted && !dataActions_.isEmpty() && verb == "PASV") {
        // The format is copied because replace changes the array in place.
        QByteArray answer = passiveFormat_;
        queue({answer.replace("%1", openPassiveListener())});
        return;
    }
    if (!scripted && !dataActions_.isEmpty() && verb == "EPSV") {
        queue({"229 Entering Extended Passive Mode (|||" + QByteArray::number(openDataListener()) + "|)\r\n"});
        return;
    }
    if (!scripted && !dataActions_.isEmpty() && verb == "EPRT") {
        // "EPRT |2|::1|40001|": any delimiter, the same four times.
        const QByteArray argument = line.mid(5).trimmed();
        // The first character is the delimiter, so "|2|::1|40001|" splits into "", "2", "::1",
        // "40001", "". Field 2 is the host and field 3 the port. A malformed argument still gets
        // 200 but keeps the previous address and mode.
        const QList<QByteArray> f = argument.isEmpty() ? QList<QByteArray>() : argument.split(argument.at(0));
        if (f.size() == 5) {
            activeHost_ = f[2];
            activePort_ = quint16(f[3].toUInt());
            passiveMode_ = false;
        }
        queue({"200 EPRT command successful.\r\n"});
        return;
    }
    if (!scripted && !dataActions_.isEmpty() && verb == "PORT") {
        const QList<QByteArray> f = line.mid(5).trimmed().split(',');
        if (f.size() == 6) {
            activeHost_ = f[0] + '.' + f[1] + '.' + f[2] + '.' + f[3];
            activePort_ = quint16(f[4].toInt() * 256 + f[5].toInt());
            passiveMode_ = false;
        }
        queue({"200 PORT command successful.\r\n"});
        return;
    }
    if (!scripted && dataActions_.contains(verb)) {
        // A list of actions is used one per command; its last one stays.
        QList<DataAction> &next = dataActionTurns_[verb];
        if (!next.isEmpty())
            dataActions_[verb] = next.takeFirst();
        startData(dataActions_.value(verb));
        return;
    }
    if (!scripted) {
        queue({"502 Command not implemented.\r\n"});
        return;
    }
    // The index is kept per verb across all connections and is clamped to the last reply. With
    // replies X and Y, the first command gets X and every later one Y.
    int &index = replyIndex_[verb];
    queue(found->at(qMin(index, int(found->size()) - 1)));
    ++index;
}

void ScriptedFtpServer::setDataAction(const QByteArray &verb, const DataAction &action)
{
    dataActions_[verb.toUpper()] = action;
    // Any pending turns are dropped so that this single action applies from now on.
    dataActionTurns_.remove(verb.toUpper());
}

void ScriptedFtpServer::setDataActions(const QByteArray &verb, const QList<DataAction> &actions)
{
    // An empty list is ignored and leaves the previous setting in force.
    if (actions.isEmpty())
        return;
    dataActions_[verb.toUpper()] = actions.first();
    dataActionTurns_[verb.toUpper()] = actions;
}

bool ScriptedFtpServer::dataConnectionOpen() const
{
    return dataSocket_ && dataSocket_->state() == QAbstractSocket::ConnectedState;
}

QByteArray ScriptedFtpServer::openPassiveListener()
{
    const quint16 port = openDataListener();
    // The port goes out as high byte and low byte: 40001 becomes "...,156,65".
    return passiveAddress_ + ',' + QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256);
}

quint16 ScriptedFtpServer::openDataListener()
{
    // Each PASV or EPSV replaces the listener; the earlier one is deleted and stops listening.
    delete dataListener_;
    dataListener_ = new QTcpServer(this);
    dataListener_->listen(ipv6_ ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, 0);
    // Passive mode lasts until a later EPRT or PORT switches it off.
    passiveMode_ = true;
    connect(dataListener_, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *socket = dataListener_->nextPendingConnection();
        if (!socket)
            return;
        ++dataConnections_;
        if (dataSocket_)
            dataSocket_->deleteLater();
        dataSocket_ = socket;
        // If the data command came first, the transfer begins once the client connects; otherwise
        // startData begins it when the command arrives.
        if (dataRunning_)
            onDataSocketReady();
    });
    return dataListener_->serverPort();
}

void ScriptedFtpServer::startData(const DataAction &action)
{
    currentData_ = action;
    dataRunning_ = true;
    // The preliminary reply is queued before any data; an empty one sends nothing.
    queue({action.preliminary});
    if (passiveMode_) {
        // If the client has not connected yet, the listener's handler starts the transfer on
        // arrival.
        if (dataSocket_ && dataSocket_->state() == QAbstractSocket::ConnectedState)
            onDataSocketReady();
        return;
    }
    if (action.foreignAddress.isEmpty()) {
        // Active mode connects out to the address the last PORT or EPRT gave.
        connectData();
        return;
    }
    // The stranger first; the server itself once the stranger is in.
    foreignClosed_ = false;
    auto *stranger = new QTcpSocket(this);
    foreign_ = stranger;
    // Binding the stranger to foreignAddress makes its connection come from that local address
    // rather than the server's.
    stranger->bind(QHostAddress(QString::fromLatin1(action.foreignAddress)));
    connect(stranger, &QTcpSocket::connected, this, [this, stranger] {
        stranger->write(currentData_.data);
        connectData();
    });
    // The stranger counts as closed whether it is hung up on or fails to connect.
    connect(stranger, &QTcpSocket::disconnected, this, [this] { foreignClosed_ = true; });
    connect(stranger, &QTcpSocket::errorOccurred, this, [this] { foreignClosed_ = true; });
    stranger->connectToHost(QString::fromLatin1(activeHost_), activePort_);
}

void ScriptedFtpServer::connectData()
{
    // The new socket replaces any earlier data socket. It is counted only once connected, whereas
    // the passive listener counts on accept.
    auto *socket = new QTcpSocket(this);
    if (dataSocket_)
        dataSocket_->deleteLater();
    dataSocket_ = socket;
    connect(socket, &QTcpSocket::connected, this, [this] {
        ++dataConnections_;
        onDataSocketReady();
    });
    socket->connectToHost(QString::fromLatin1(activeHost_), activePort_);
}

void ScriptedFtpServer::onDataSocketReady()
{
    QTcpSocket *socket = dataSocket_;
    // Nothing happens without a data socket, or once ABOR or finishData has ended the transfer.
    if (!socket || !dataRunning_)
        return;
    if (currentData_.upload && currentData_.stopReading) {
        // A one-byte read buffer makes Qt stop reading from the system, so the client's sends back
        // up. No final reply is queued here.
        socket->setReadBufferSize(1);
        return;
    }
    if (currentData_.upload) {
        // uploaded_ holds only the current upload.
        uploaded_.clear();
        const auto take = [this, socket] {
            const bool limited = currentData_.readLimit >= 0;
            if (limited && uploaded_.size() >= currentData_.readLimit)
                return;
            uploaded_ += socket->readAll();
            // With a limit of 10, chunks of 4 and then 8 bytes give 12 bytes. These are cut to 10,
            // then the socket is aborted and the final reply queued.
            if (limited && uploaded_.size() >= currentData_.readLimit) {
                // Stops reading and hangs up on what is still coming.
                uploaded_.truncate(currentData_.readLimit);
                socket->abort();
                finishData();
            }
        };
        connect(socket, &QTcpSocket::readyRead, this, take);
        // On hang-up the remaining bytes are taken first. A second finishData call is a no-op
        // because dataRunning_ is already false.
        connect(socket, &QTcpSocket::disconnected, this, [this, take] {
            take();
            finishData();
        });
        // Data may already be buffered, or the client may already have closed, before the handlers
        // above were connected.
        take();
        if (socket->state() != QAbstractSocket::ConnectedState)
            finishData();
        return;
    }
    socket->write(currentData_.data);
    // keepOpen leaves the transfer running with no final reply, so a later ABOR answers 426 and
    // then 226.
    if (currentData_.keepOpen)
        return;
    connect(socket, &QTcpSocket::disconnected, this, &ScriptedFtpServer::finishData);
    socket->disconnectFromHost();
    // When the socket closes at once, finishData runs here; the dataRunning_ check makes the
    // disconnected call harmless.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        finishData();
}

void ScriptedFtpServer::finishData()
{
    if (!dataRunning_)
        return;
    dataRunning_ = false;
    // hangUpAfterData turns into a hang-up of the control connection once the final reply has been
    // sent.
    queue({currentData_.final, currentData_.hangUpAfterData});
}

void ScriptedFtpServer::send(const QByteArray &bytes)
{
    queue({bytes});
}

void ScriptedFtpServer::queue(const ServerAction &action)
{
    outgoing_ += action.bytes;
    // A hang-up request stays set until flushSome carries it out, even if later replies are queued
    // after it.
    closeWhenSent_ = closeWhenSent_ || action.closeAfter;
    if (writeChunk_ <= 0) {
        flushSome();
        return;
    }
    // Only one flush is pending at a time; later queued bytes join outgoing_ and leave with it.
    if (!flushScheduled_) {
        flushScheduled_ = true;
        QTimer::singleShot(0, this, &ScriptedFtpServer::flushSome);
    }
}

void ScriptedFtpServer::flushSome()
{
    flushScheduled_ = false;
    // Without a client the bytes stay queued; the next connection clears them.
    if (!client_)
        return;
    // With a chunk of 4 and 10 bytes queued, writes of 4, 4 and 2 bytes go out about 1 ms apart.
    const qsizetype n = writeChunk_ > 0 ? qMin<qsizetype>(writeChunk_, outgoing_.size()) : outgoing_.size();
    if (n > 0) {
        client_->write(outgoing_.left(n));
        client_->flush();
        outgoing_.remove(0, n);
    }
    if (!outgoing_.isEmpty()) {
        flushScheduled_ = true;
        QTimer::singleShot(1, this, &ScriptedFtpServer::flushSome);
        return;
    }
    // The hang-up waits until every queued byte has been written.
    if (closeWhenSent_) {
        closeWhenSent_ = false;
        client_->disconnectFromHost();
    }
}

} // namespace testsupport
