/*
 * Holds the FTP engine's properties, listener slots, operation frame, keep-alive, and its Quit,
 * Disconnect and Abort. BeginOperation marks the engine busy under a new operation serial. The
 * operation's chain of reply handlers ends in PostReady, which queues that serial and posts
 * ReadyMessage to the engine itself. HandleReadyMessage then clears busy when notifyReady_ is set,
 * raises the notify for the finished operation and resets operation_. Every notify, info report
 * and error goes first to the published handler and then to the listener slots.
 */
#include "engine/TMFtp.h"

#include "engine/FtpCache.h"
#include "engine/TMFtpInternal.h"
#include "platform/AppPaths.h"
#include "platform/EventLoop.h"

// By default only warnings and above are logged in this category, so the keep-alive debug line
// stays silent unless it is enabled.
Q_LOGGING_CATEGORY(lcFtpEngine, "bw.engine", QtWarningMsg)

using namespace ftp;

namespace {
const char *const VersionText = "Quillon FTP 0.4.6";
const char *const DefaultPassword = "guest@quillon-ftp.example";
constexpr int DefaultNoopIntervalSeconds = 30;
} // namespace

TMFtp::TMFtp(QObject *owner)
    : TMSocket(owner), listenSocket_(new TMSocket(this)), dataSocket_(new TMSocket(this))
{
    // The timer is not running and the interval is not 0, so this only sets the interval; the
    // keep-alive starts from StartNoopTimer once an operation is ready.
    SetNoopInterval(DefaultNoopIntervalSeconds);
    connect(&noopTimer_, &QTimer::timeout, this, &TMFtp::OnNoopTimer);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &TMFtp::OnRetryTimer);
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, &TMFtp::OnWatchdog);
    // The data side is watched by the engine's own timer (TimeOut of the
    // control connection), not by the sockets' connect countdown.
    listenSocket_->SetTimeOut(0);
    dataSocket_->SetTimeOut(0);

    // The control connection's socket events are routed into the engine's own handlers.
    OnMessage = [this](int message) { OnMessageReceived(message); };
    OnConnect = [this](QObject *) { OnControlConnected(); };
    OnDisconnect = [this](QObject *) { OnControlClosed(); };
    OnRead = [this](QObject *) { ControlRead(); };
    OnTimeOut = [this](QObject *) { OnControlTimeOut(); };

    username_ = QStringLiteral("anonymous");
    password_ = QString::fromLatin1(DefaultPassword);
    SetPort(21);
    // Besides storing the folder, this prepares it and takes today's date number.
    SetCacheFolder(platform::cacheFolder());
}

TMFtp::~TMFtp()
{
    noopTimer_.stop();
    retryTimer_.stop();
    watchdog_.stop();
    // The timers are stopped first, so none of them fires during teardown. The data sockets and
    // the local file are closed before any pending replacement download is discarded.
    CloseDataSockets();
    file_.close();
    DiscardReplacement();
    CloseSilently();
}

void TMFtp::SetCacheFolder(const QString &folder)
{
    cacheFolder_ = folder;
    // The result is ignored: according to the cache rules, a folder that could not be prepared is
    // refused by every later read and write.
    ftpcache::PrepareFolder(folder);
    today_ = ftpcache::TodayNumber();
}

void TMFtp::EmptyCache()
{
    ftpcache::EmptyFolder(cacheFolder_);
}

qint64 TMFtp::ResumePosition() const
{
    return (operation_ == opDownload || operation_ == opUpload) ? restartOffset_ : 0;
}

QString TMFtp::Version() const
{
    return QString::fromLatin1(VersionText);
}

void TMFtp::SetAsynchronous(bool on)
{
    // The change is ignored while busy, so a running operation keeps the mode it started with.
    if (!busy_)
        asynchronous_ = on;
}

int TMFtp::NoopInterval() const
{
    // The interval is kept in milliseconds; integer division turns it back into whole seconds.
    return noopTimer_.interval() / MillisecondsPerSecond;
}

void TMFtp::SetNoopInterval(int seconds)
{
    const bool running = noopTimer_.isActive();
    noopTimer_.setInterval(qMax(0, seconds) * MillisecondsPerSecond);
    // A running timer is restarted so the new interval applies at once; an interval of 0 makes
    // StartNoopTimer stop it.
    if (running || noopTimer_.interval() == 0)
        StartNoopTimer();
}

// ---- Listeners ----

namespace {

// Returns the slot number counted from 1, or -1 when the handler is empty or all N slots are
// taken.
template <typename Handler, std::size_t N>
int AddToFirstFreeSlot(std::array<Handler, N> &listeners, Handler handler)
{
    if (!handler)
        return -1;
    for (std::size_t i = 0; i < N; ++i) {
        if (!listeners[i]) {
            listeners[i] = std::move(handler);
            return int(i) + 1;
        }
    }
    return -1;
}

template <typename Handler, std::size_t N>
void ClearSlot(std::array<Handler, N> &listeners, int slot)
{
    // An out-of-range slot, such as the -1 from a failed add, is ignored.
    if (slot >= 1 && slot <= int(N))
        listeners[std::size_t(slot - 1)] = nullptr;
}

} // namespace

int TMFtp::AddErrorListener(TMFtpErrorEvent handler)
{
    return AddToFirstFreeSlot(errorListeners_, std::move(handler));
}

int TMFtp::AddInfoListener(TMFtpInfoEvent handler)
{
    return AddToFirstFreeSlot(infoListeners_, std::move(handler));
}

int TMFtp::AddNotifyListener(int notifyIndex, TNotifyEvent handler)
{
    // The index bounds the notify listener array, which has notifyLast + 1 rows.
    if (notifyIndex < notifyFirst || notifyIndex > notifyLast)
        return -1;
    return AddToFirstFreeSlot(notifyListeners_[std::size_t(notifyIndex)], std::move(handler));
}

void TMFtp::RemoveErrorListener(int slot)
{
    ClearSlot(errorListeners_, slot);
}

void TMFtp::RemoveInfoListener(int slot)
{
    ClearSlot(infoListeners_, slot);
}

void TMFtp::RemoveNotifyListener(int notifyIndex, int slot)
{
    if (notifyIndex >= notifyFirst && notifyIndex <= notifyLast)
        ClearSlot(notifyListeners_[std::size_t(notifyIndex)], slot);
}

TNotifyEvent *TMFtp::PublishedNotify(int notifyIndex)
{
    switch (notifyIndex) {
    case notifyDirectoryChanged: return &OnDirectoryChanged;
    case notifyDirectoryCreated: return &OnDirectoryCreated;
    case notifyDirectoryDeleted: return &OnDirectoryDeleted;
    case notifyFileDeleted: return &OnFileDeleted;
    case notifyFileReceived: return &OnFileReceived;
    case notifyFileRenamed: return &OnFileRenamed;
    case notifyFileStored: return &OnFileStored;
    case notifyFtpQuit: return &OnFtpQuit;
    case notifyFtpReady: return &OnFtpReady;
    case notifyListingDone: return &OnListingDone;
    case notifyLoggedIn: return &OnLoggedIn;
    case notifyFtpBusy: return &OnFtpBusy;
    case notifyAborted: return &OnAborted;
    case notifyIndexFileReceived: return &OnIndexFileReceived;
    case notifyResolvedLinks: return &OnResolvedLinks;
    case notifyFileTransferred: return &OnFileTransferred;
    default: return nullptr;
    }
}

// Handlers are copied before the call: a handler may replace itself.
void TMFtp::RaiseNotify(int notifyIndex)
{
    if (const TNotifyEvent *published = PublishedNotify(notifyIndex); published && *published) {
        const TNotifyEvent handler = *published;
        handler(this);
    }
    // Each listener is copied before the call, so a handler that removes itself or another slot
    // during the loop does not destroy the function being run.
    for (int i = 0; i < MaxListeners; ++i) {
        const TNotifyEvent handler = notifyListeners_[std::size_t(notifyIndex)][std::size_t(i)];
        if (handler)
            handler(this);
    }
}

void TMFtp::ReportInfo(FtpInfo info, const QString &text)
{
    // The arguments of PASS and ACCT are masked before any handler sees them.
    QString addinfo = text;
    if (addinfo.isEmpty())
        addinfo = FtpInfoDefaultText(info);
    else if (info == infoCommand && addinfo.startsWith(QLatin1String("PASS ")))
        addinfo = QStringLiteral("PASS (want to know) :-P\r\n");
    else if (info == infoCommand && addinfo.startsWith(QLatin1String("ACCT ")))
        addinfo = QStringLiteral("ACCT (want to know) :-P\r\n"); // an account is a password too
    if (OnFtpInfo) {
        const TMFtpInfoEvent handler = OnFtpInfo;
        handler(this, info, addinfo);
    }
    for (const TMFtpInfoEvent &slot : infoListeners_) {
        const TMFtpInfoEvent handler = slot;
        if (handler)
            handler(this, info, addinfo);
    }
}

void TMFtp::ReportError(FtpError error)
{
    // opOK_ and errorCode_ are set before the handlers run, so the handlers can read them.
    // errorText_ is copied for the call and cleared afterwards, so the next error starts without
    // text.
    opOK_ = false;
    errorCode_ = error;
    const QString text = errorText_;
    if (OnFtpError) {
        const TMFtpErrorEvent handler = OnFtpError;
        handler(this, error, text);
    }
    for (const TMFtpErrorEvent &slot : errorListeners_) {
        const TMFtpErrorEvent handler = slot;
        if (handler)
            handler(this, error, text);
    }
    errorText_.clear();
}

// The question may stay open for long (a dialog): no time-out runs meanwhile.
QString TMFtp::AskInfo(TMFtpInfoNeeded need, const QString &value)
{
    QString answer = value;
    if (OnFtpNeedInfo) {
        watchdog_.stop();
        const TMFtpInfoNeededEvent handler = OnFtpNeedInfo;
        // The answer starts as value and is returned as the handler leaves it.
        handler(this, need, answer);
        TouchWatchdog();
    }
    return answer;
}

// ---- Operation frame ----

bool TMFtp::BeginOperation()
{
    // An operation needs a connection and no operation already under way. The keep-alive stops so
    // that no NOOP is sent during the operation.
    if (connected_ && !busy_) {
        StartBusyOperation();
        RaiseNotify(notifyFtpBusy);
        opOK_ = true;
        noopTimer_.stop();
        errorCode_ = errorNone;
        return true;
    }
    opOK_ = false;
    ReportInfo(connected_ ? infoBusy : infoDisconnected);
    return false;
}

void TMFtp::StartBusyOperation()
{
    busy_ = true;
    ++operationSerial_;
}

void TMFtp::PostReady()
{
    // Clears the reply handler and the per-command data flags before the ready message is queued.
    SetReplyHandler(ReplyHandler());
    // A replacement download still pending here has failed.
    DiscardReplacement();
    dataCommandSent_ = false;
    restSent_ = false;
    // Serials are queued in posting order and taken from the front by OnMessageReceived.
    readySerials_.push_back(operationSerial_);
    platform::postMessage(this, ReadyMessage);
    TouchWatchdog();
}

void TMFtp::OnMessageReceived(int message)
{
    if (message == ReadyMessage) {
        // A message without a queued serial counts as the current operation's.
        const quint64 serial = readySerials_.empty() ? operationSerial_ : readySerials_.front();
        if (!readySerials_.empty())
            readySerials_.pop_front();
        // Example: a listing from the cache posts ready with serial 5; if operation 6 starts
        // before the message arrives, serial 5 is popped, 5 != 6 while busy, and the message is
        // dropped.
        if (serial != operationSerial_ && busy_)
            return; // belongs to an operation that has ended; another one runs now
        HandleReadyMessage();
    }
    else if (message == QuitMessage)
        HandleQuitMessage();
}

void TMFtp::HandleReadyMessage()
{
    // When notifyReady_ is false, only the step of a larger operation has ended: busy stays set
    // and only itemPending_ is cleared.
    if (notifyReady_) {
        busy_ = false;
        StartNoopTimer();
        if (abortPendingNotify_) {
            abortPendingNotify_ = false;
            RaiseNotify(notifyAborted);
        }
        RaiseNotify(notifyFtpReady);
    } else {
        itemPending_ = false;
    }
    // A requested abort closes the data sockets only once the operation has reached ready.
    if (abortRequested_) {
        CloseDataSockets();
        abortRequested_ = false;
    }

    switch (operation_) {
    case opLogin:
        operation_ = opNone;
        loggedIn_ = true;
        // Once logged in, stopRetrying_ keeps a later closed connection from starting a login
        // retry.
        stopRetrying_ = true;
        RaiseNotify(notifyLoggedIn);
        break;
    case opChangeDir:
    case opParentDir:
        operation_ = opNone;
        RaiseNotify(notifyDirectoryChanged);
        break;
    case opMakeDir:
        // Creating, removing, deleting, transfer and rename operations end, and raise their
        // notify, only on a ready with notifyReady_ set.
        if (notifyReady_) {
            operation_ = opNone;
            RaiseNotify(notifyDirectoryCreated);
        }
        break;
    case opRemoveDir:
        if (notifyReady_) {
            operation_ = opNone;
            RaiseNotify(notifyDirectoryDeleted);
        }
        break;
    case opDeleteFile:
        if (notifyReady_) {
            operation_ = opNone;
            RaiseNotify(notifyFileDeleted);
        }
        break;
    case opDownload:
        if (notifyReady_) {
            operation_ = opNone;
            RaiseNotify(notifyFileReceived);
        }
        break;
    case opUpload:
        if (notifyReady_) {
            operation_ = opNone;
            RaiseNotify(notifyFileStored);
        }
        break;
    case opList:
        // operation_ is not reset in this case; the listing notify is raised whatever notifyReady_
        // is.
        HandleListingReady();
        RaiseNotify(notifyListingDone);
        break;
    case opRename:
    case opRenameBatch:
        if (notifyReady_) {
            operation_ = opNone;
            RaiseNotify(notifyFileRenamed);
        }
        break;
    case opChangeMode:
        operation_ = opNone;
        break;
    default:
        break;
    }
}

void TMFtp::HandleQuitMessage()
{
    busy_ = false;
    noopTimer_.stop();
    loggedIn_ = false;
    RaiseNotify(notifyFtpQuit);
    if (urlState_ == 1)
        BeginLogin(); // an ftp:// address waited for the old session to end
}

void TMFtp::WaitWhileBusy()
{
    if (inReplyDispatch_) {
        // Waiting here would keep the replies it waits for from being read.
        qCWarning(lcFtpEngine) << "synchronous wait inside a reply handler skipped";
        return;
    }
    while (busy_)
        platform::pumpEvents();
}

// ---- Keep-alive ----

// An interval of 0 switches the keep-alive off.
void TMFtp::StartNoopTimer()
{
    if (noopTimer_.interval() > 0)
        noopTimer_.start();
    else
        noopTimer_.stop();
}

void TMFtp::OnNoopTimer()
{
    if (!noopSupported_)
        qCDebug(lcFtpEngine) << "keep-alive tick: the server refused NOOP, nothing sent";
    // NOOP goes out only when the engine is idle, logged in and the server has not refused NOOP.
    if (busy_ || !loggedIn_ || !noopSupported_)
        return;
    // NOOP runs as a busy operation so no other command can interleave with it. OnNoopReply clears
    // busy directly, without PostReady, so no ready notify is raised.
    StartBusyOperation();
    operation_ = opNoop;
    SendCommand("NOOP", FTP_HANDLER(OnNoopReply));
}

void TMFtp::OnNoopReply(const QByteArray &reply)
{
    // After one not-implemented reply, every later tick sends nothing.
    if (IsNotImplemented(reply))
        noopSupported_ = false;
    busy_ = false;
}

// ---- Ending ----

void TMFtp::Quit()
{
    if (!BeginOperation())
        return;
    quitSent_ = true;
    SendCommand("QUIT", FTP_HANDLER(OnQuitReply));
}

void TMFtp::OnQuitReply(const QByteArray &reply)
{
    loggedIn_ = false;
    // Any reply other than a completion ends the session through FatalError with errorNone.
    if (!IsCompletion(reply)) {
        FatalError(errorNone);
        return;
    }
    // "221 Goodbye." - the server closes next; closing from this side too
    // ends the session even when a server keeps the connection open.
    SetReplyHandler(ReplyHandler());
    Close();
}

void TMFtp::Disconnect()
{
    stopRetrying_ = true;
    retryTimer_.stop();
    retrying_ = false;
    connected_ = false;
    connecting_ = false;
    // A socket handle of 0 or more means a connection exists, and its close handling ends the
    // session; without one, the session is ended directly.
    if (SocketHandle() >= 0)
        Close(); // the close handling ends the session
    else
        EndSession();
    retriesLeft_ = -1;
}

void TMFtp::Abort()
{
    // This counts as a login only while no login has finished and no connection is up.
    const bool loggingIn = (operation_ == opLogin || connecting_) && !loggedIn_ && !connected_;
    if (loggingIn) {
        retriesLeft_ = -1;
        stopRetrying_ = true;
        if (retrying_) {
            // Between two attempts: there is no connection whose close
            // would end the session.
            retryTimer_.stop();
            retrying_ = false;
            EndSession();
        } else {
            Close();
            // Close alone does not end a session that is still connecting, so EndSession runs for
            // it here.
            if (connecting_) {
                connecting_ = false;
                EndSession();
            }
        }
        RaiseNotify(notifyAborted);
        return;
    }
    switch (operation_) {
    case opRenameBatch:
        // The pair under way ends first (its replies are not left to the
        // next command); RenameFiles then stops and ends the batch.
        if (busy_ && !batchAborted_) {
            // batchAborted_ is set once; further Abort calls during the same batch change nothing.
            batchAborted_ = true;
            abortPendingNotify_ = true;
        }
        break;
    case opDownload:
    case opUpload:
    case opList:
        // Only a transfer or listing still under way is aborted; otherwise Abort does nothing.
        if (busy_)
            AbortTransfer();
        break;
    default:
        break;
    }
}
