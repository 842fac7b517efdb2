// Login: lookup, connect, greeting, credentials directly or through a proxy,
// server probe, start directory; retries and the end of a session.

#include "engine/TMFtp.h"

#include "engine/FtpLoginRules.h"
#include "engine/TMFtpInternal.h"
#include "platform/AsyncSocket.h"
#include "platform/CertificateTrust.h"
#include "platform/EventLoop.h"
#include "platform/TextCodec.h"
#include "platform/WinSock.h"

using namespace ftp;

namespace {
// Used when Port() is 0 and TLS is not implicit (StartAttempt).
constexpr quint16 DefaultFtpPort = 21;
// Used instead of DefaultFtpPort when Port() is 0 and tlsMode_ is tlsImplicit.
constexpr quint16 DefaultImplicitTlsPort = 990;

// Turns the host name, user names, passwords and account into command bytes through
// platform::toGbk; it does not consult featureUse_.Names.
QByteArray Wire(const QString &text)
{
    return platform::toGbk(text);
}
} // namespace

// Refused while busy_ with infoBusy and nothing else changed. A plain login sets urlState_ to 0,
// so OnGreetingReply sets operation_ to opLogin and StartNavigation does not go to a URL
// directory.
void TMFtp::Login()
{
    if (busy_) {
        ReportInfo(infoBusy);
        return;
    }
    urlState_ = 0;
    BeginLogin();
}

// Resets the retry budget to retries_ and sets retryLogin_, which lets OnControlClosed ask for new
// credentials after a refused login; StartAttempt then makes the first attempt.
void TMFtp::BeginLogin()
{
    busy_ = false;
    retryTimer_.stop();
    retrying_ = false;
    stopRetrying_ = false;
    retryLogin_ = true;
    retriesLeft_ = retries_;
    loggedIn_ = false;
    ReportInfo(infoConnected, QString());
    StartAttempt();
}

// Runs for the first attempt and for each retry from OnRetryTimer. connecting_ is set before the
// busy check, and every per-connection field (features, type, reply state, TLS trust details) is
// reset so nothing from the previous connection leaks in.
void TMFtp::StartAttempt()
{
    connecting_ = true;
    retrying_ = false;
    if (busy_) {
        ReportInfo(infoBusy);
        return;
    }
    SetLastError(0);
    currentDirectory_.clear();
    errorCode_ = errorNone;
    opOK_ = true;
    sizeSupported_ = true;
    noopSupported_ = true;
    features_ = TFtpFeatures();
    featureUse_ = DecideFeatureUse(features_, nameCharset_);
    currentType_.clear();
    replies_.reset();
    aborReplyOwed_ = false;
    awaitingReply_ = false;
    dataCommandSent_ = false;
    restSent_ = false;
    quitSent_ = false;
    watchdog_.stop();
    // Each attempt uses one retry: with retries_ = 2 the counter goes 1, 0, -1, and RetryDecision
    // stops at -1, so at most three attempts are made.
    --retriesLeft_;

    // Bumping the serial makes handshake callbacks and SendDataCommand checks that captured the
    // old value ignore this new connection.
    ++controlSerial_;
    ResetSocket();
    tlsClosing_ = false;
    dataProtected_ = false;
    changedTrusted_.clear();
    changedShown_.clear();
    changedCertificate_ = platform::TlsCertificateInfo();

    // With a proxy, the real target is saved only while serverIsProxy_ is false, so a retry does
    // not save the proxy's own name as the target; RestoreProxyTarget puts it back after the
    // greeting or at EndSession.
    if (proxyServer_.trimmed().isEmpty())
        proxyType_ = proxyNone;
    else if (proxyType_ != proxyNone) {
        if (!serverIsProxy_) {
            remoteTarget_ = Server();
            remotePort_ = Port();
        }
        SetServer(proxyServer_);
        SetPort(quint16(proxyPort_));
        serverIsProxy_ = true;
    }

    // Without a server name the attempt ends at once with errorNoServer and a ready notice; no
    // socket is opened.
    if (Server().trimmed().isEmpty()) {
        ReportError(errorNoServer);
        connecting_ = false;
        PostReady();
        return;
    }
    if (Port() == 0)
        SetPort(tlsMode_ == tlsImplicit ? DefaultImplicitTlsPort : DefaultFtpPort);
    // The peer name is what ControlCertificateTrusted looks up in the trust store; the handshake
    // starts on connect only for implicit TLS, and explicit TLS waits for AUTH TLS.
    Tls()->setPeerName(Server());
    Tls()->setStartOnConnect(tlsMode_ == tlsImplicit);

    // A retry after a lookup tries the host's addresses from the first again.
    if (!ServerAddress().isEmpty() && !HostName().isEmpty() && HostName() == lookupHost_
        && connectAddresses_.size() > 1) {
        connectAddressIndex_ = 0;
        SetServerAddress(platform::formatAddress(connectAddresses_.first()));
    } else {
        // The address list is dropped otherwise, so TryNextAddress finds nothing to move on to
        // until a new lookup fills it.
        connectAddresses_.clear();
    }
    // A known address connects directly; otherwise the host is resolved and DoLookupDone continues
    // the attempt.
    if (!ServerAddress().isEmpty()) {
        SetAddress(ServerAddress());
        SetPort(Port());
        Connect();
    } else {
        ReportInfo(infoResolving, HostName());
        Resolve(HostName());
    }
    CheckSocketError();
}

// retrying_ makes OnControlClosed return early while an attempt is pending; a negative delay is
// clamped to 0.
void TMFtp::ScheduleAttempt(int delayMs)
{
    retrying_ = true;
    connecting_ = true;
    retryTimer_.start(qMax(0, delayMs));
}

// A stop requested while the timer ran cancels the pending attempt.
void TMFtp::OnRetryTimer()
{
    if (stopRetrying_) {
        retrying_ = false;
        return;
    }
    StartAttempt();
}

void TMFtp::DoLookupDone()
{
    if (CheckSocketError())
        return;
    // The host and all its addresses are kept so a retry can restart from the first address and
    // TryNextAddress can walk the rest; the first address is tried now.
    UseResolvedAddress();
    lookupHost_ = HostName();
    connectAddresses_ = ResolvedAddresses();
    connectAddressIndex_ = 0;
    SetPort(Port());
    SetServerAddress(AddressText());
    ReportInfo(infoResolved, ServerAddress());
    Connect();
    if (LastError() != 0) {
        QString reason;
        FtpErrorFromSocketError(LastError(), &reason);
        if (TryNextAddress(reason))
            return;
    }
    CheckSocketError();
}

// A host with more addresses than the one that failed: the next one is
// tried, with a time-out of its own. False when none is left.
bool TMFtp::TryNextAddress(const QString &why)
{
    QString reason = why;
    // With three addresses and index 0 failed, index 1 and then 2 are tried; each failure's reason
    // goes into the note about the next try, and false comes back once index 2 has also failed at
    // once.
    while (connectAddressIndex_ + 1 < connectAddresses_.size()) {
        const QString failed = platform::formatHostPort(AddressText(), Port());
        const QString next = platform::formatAddress(connectAddresses_.at(++connectAddressIndex_));
        ReportInfo(infoNote, QStringLiteral("Connecting to %1 failed (%2): trying %3")
                                 .arg(failed, reason, platform::formatHostPort(next, Port())));
        // The socket is reset before it is pointed at the next address.
        ResetSocket();
        SetAddress(next);
        SetPort(Port());
        SetServerAddress(next);
        Connect();
        if (LastError() == 0)
            return true;
        FtpErrorFromSocketError(LastError(), &reason);
    }
    return false;
}

// Under implicit TLS a handshake failure arrives as the connect result and is reported through
// FailTls. A plain connect failure during an attempt moves on to the next address first.
void TMFtp::OnControlConnected()
{
    if (tlsMode_ == tlsImplicit && platform::isTlsError(LastError())) {
        FailTls(LastError());
        return;
    }
    if (LastError() != 0 && !SocketConnected() && connecting_) {
        QString reason;
        FtpErrorFromSocketError(LastError(), &reason);
        if (TryNextAddress(reason))
            return;
    }
    if (CheckSocketError())
        return;
    ReportInfo(infoConnected, ServerAddress());
    inReplyDispatch_ = false;
    replies_.reset();
    // The greeting is the first awaited reply: awaitingReply_ and the watchdog give it the reply
    // time-out.
    SetReplyHandler(FTP_HANDLER(OnGreetingReply));
    awaitingReply_ = true;
    TouchWatchdog();
}

// Puts the real target back into Server() and Port(); clearing serverIsProxy_ lets the next
// StartAttempt save the target afresh.
void TMFtp::RestoreProxyTarget()
{
    if (!serverIsProxy_)
        return;
    SetServer(remoteTarget_);
    SetPort(remotePort_);
    serverIsProxy_ = false;
}

// ---- Greeting and credentials ----

void TMFtp::OnGreetingReply(const QByteArray &reply)
{
    // A URL login moves urlState_ to 2, which EndSession later resets to 0; an ordinary login
    // records opLogin.
    if (urlState_ != 0)
        urlState_ = 2;
    else
        operation_ = opLogin;
    if (!IsCompletion(reply)) {
        FatalError(errorServerRefused);
        return;
    }
    // With a proxy the greeting comes from the proxy, so only a direct greeting is used to guess
    // the server type.
    if (proxyType_ != proxyNone)
        RestoreProxyTarget();
    else if (serverType_ == ftpstAutoDetect)
        serverType_ = ServerTypeFromGreeting(reply);

    // Implicit TLS has finished its handshake by now, so the certificate is judged before any
    // credentials go out; when it is refused, ControlCertificateTrusted has already ended the
    // login.
    if (tlsMode_ == tlsExplicit)
        SendCommand("AUTH TLS", FTP_HANDLER(OnAuthReply));
    else if (tlsMode_ == tlsImplicit && !ControlCertificateTrusted())
        return;
    else
        SendFirstLoginCommand();
}

// ---- TLS ----

QString TMFtp::TrustStorePath() const
{
    return trustStorePath_.isEmpty() ? platform::trustedCertificatesPath() : trustStorePath_;
}

void TMFtp::FailTlsRefused(const QByteArray &reply)
{
    // Never on in plain text: the server's words end the login, and asking
    // again would be refused again.
    errorText_ = QStringLiteral("TLS refused by the server: ") + platform::decodeRemoteName(FinalReplyLine(reply));
    // -1 makes RetryDecision report the end of retries instead of scheduling another attempt.
    retriesLeft_ = -1;
    FatalError(errorServerRefused);
}

void TMFtp::OnAuthReply(const QByteArray &reply)
{
    // Only 234 starts the handshake; any other code, even another 2xx, fails the login.
    if (ReplyCode(reply) != 234) {
        FailTlsRefused(reply);
        return;
    }
    // The old handshakeDone connections are dropped, and the serial pair makes a late signal from
    // an earlier AUTH or connection do nothing.
    const quint64 serial = ++handshakeSerial_;
    const quint64 connection = controlSerial_;
    QObject::disconnect(Tls(), &platform::TlsSession::handshakeDone, this, nullptr);
    connect(Tls(), &platform::TlsSession::handshakeDone, this, [this, serial, connection](int error) {
        if (serial == handshakeSerial_ && connection == controlSerial_)
            OnControlHandshake(error);
    });
    awaitingReply_ = true; // the reply time-out covers the handshake
    TouchWatchdog();
    Tls()->startHandshake();
}

void TMFtp::OnControlHandshake(int error)
{
    // The handshake was what the time-out was covering; credentials follow only once the
    // certificate is trusted.
    awaitingReply_ = false;
    if (error != 0) {
        FailTls(error);
        return;
    }
    if (ControlCertificateTrusted())
        SendFirstLoginCommand();
}

// The TLS layer's own description wins over the generic socket text when it has one.
void TMFtp::FailTls(int error)
{
    QString text;
    const FtpError code = FtpErrorFromSocketError(error, &text);
    const QString detail = Tls()->errorText();
    errorText_ = detail.isEmpty() ? text : detail;
    FatalError(code);
}

// A store that fails to load is only noted; the decision goes on with what the store holds. The
// user is asked only when OnFtpNeedInfo is set, and only the answer "Trust" accepts.
bool TMFtp::ControlCertificateTrusted()
{
    platform::CertificateTrustStore store(TrustStorePath());
    QString loadError;
    if (!store.load(&loadError))
        ReportInfo(infoNote, loadError);
    const platform::TlsCertificateInfo certificate = Tls()->peerCertificate();
    ReportInfo(infoNote, QStringLiteral("%1, %2; certificate %3, SHA-256 %4")
                             .arg(Tls()->protocolVersion(), Tls()->cipher(), certificate.subject, certificate.sha256));
    const auto ask = [this](const platform::TlsCertificateInfo &info, const platform::TlsVerification &) {
        return AskInfo(needCertificateTrust, info.sha256) == QLatin1String("Trust");
    };
    // Read before decideTrust is given the store, so it is the fingerprint stored before this
    // decision.
    const QString known = store.fingerprint(Tls()->peerName(), Port());
    const platform::TrustDecision decision = platform::decideTrust(
        store, Tls()->peerName(), Port(), certificate, Tls()->verification(),
        OnFtpNeedInfo ? platform::TrustQuestion(ask) : platform::TrustQuestion());
    if (decision.accepted) {
        if (!decision.message.isEmpty())
            ReportInfo(infoNote, decision.message);
        return true;
    }
    // For a changed certificate, the stored and presented fingerprints and the certificate are
    // kept for the caller to show.
    if (decision.reason == platform::TrustReason::Changed) {
        changedTrusted_ = known;
        changedShown_ = certificate.sha256;
        changedCertificate_ = certificate;
    }
    errorText_ = decision.message.isEmpty() ? QStringLiteral("The server's certificate was not trusted")
                                            : decision.message;
    retriesLeft_ = -1; // the same certificate would be refused again
    FatalError(errorServerRefused);
    return false;
}

// PBSZ 0 then PROT P: a refusal of either ends the login like a refused AUTH.
void TMFtp::OnPbszReply(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailTlsRefused(reply);
        return;
    }
    SendCommand("PROT P", FTP_HANDLER(OnProtReply));
}

void TMFtp::OnProtReply(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailTlsRefused(reply);
        return;
    }
    // Setting dataProtected_ lets StartServerProbe go on to FEAT instead of sending PBSZ again.
    dataProtected_ = true;
    StartServerProbe();
}

// FirstLoginCommand builds the opening command from the proxy type, target, port and user names;
// the handler chosen here sets the path: HOST and OPEN lead to USER, the site proxy logs in to
// itself and then sends SITE, and no proxy starts with USER.
void TMFtp::SendFirstLoginCommand()
{
    const QByteArray first = FirstLoginCommand(proxyType_, Wire(Server()), Port(), Wire(username_),
                                               Wire(proxyUsername_));
    switch (proxyType_) {
    case proxyHost:
        SendCommand(first, FTP_HANDLER(OnHostReply));
        break;
    case proxyOpen:
        SendCommand(first, FTP_HANDLER(OnOpenReply));
        break;
    case proxySite:
        SendCommand(first, FTP_HANDLER(OnProxyUserReply));
        break;
    default:
        SendCommand(first, FTP_HANDLER(OnUserReply));
        break;
    }
}

void TMFtp::OnHostReply(const QByteArray &reply)
{
    // HOST must answer with a 3xx reply before USER is sent.
    if (IsIntermediate(reply))
        SendCommand("USER " + Wire(username_), FTP_HANDLER(OnUserReply));
    else
        FatalError(errorServerRefused);
}

void TMFtp::OnOpenReply(const QByteArray &reply)
{
    if (IsCompletion(reply))
        SendCommand("USER " + Wire(username_), FTP_HANDLER(OnUserReply));
    else
        FatalError(errorServerRefused);
}

// A 2xx after the proxy's USER goes straight to SITE; a 3xx asks for the proxy password first when
// none is set and a prompt handler exists.
void TMFtp::OnProxyUserReply(const QByteArray &reply)
{
    if (proxyUsername_.isEmpty() && OnFtpNeedInfo)
        proxyUsername_ = AskInfo(needUsername, proxyUsername_);
    if (IsCompletion(reply)) {
        SendCommand("SITE " + Wire(Server()), FTP_HANDLER(OnSiteReply));
    } else if (IsIntermediate(reply)) {
        if (proxyPassword_.isEmpty() && OnFtpNeedInfo)
            proxyPassword_ = AskInfo(needPassword, proxyPassword_);
        SendCommand("PASS " + Wire(proxyPassword_), FTP_HANDLER(OnProxyPassReply));
    } else {
        FatalError(errorLoginFailed);
    }
}

void TMFtp::OnProxyPassReply(const QByteArray &reply)
{
    if (IsCompletion(reply))
        SendCommand("SITE " + Wire(Server()), FTP_HANDLER(OnSiteReply));
    else
        FatalError(errorLoginFailed);
}

void TMFtp::OnSiteReply(const QByteArray &reply)
{
    if (IsCompletion(reply))
        SendCommand("USER " + Wire(username_), FTP_HANDLER(OnUserReply));
    else
        FatalError(errorCommandFailed);
}

// A 2xx after USER means no password is needed. Anything but 2xx or 3xx is errorLoginFailed, which
// OnControlClosed can turn into a credential prompt.
void TMFtp::OnUserReply(const QByteArray &reply)
{
    if (IsCompletion(reply))
        StartServerProbe();
    else if (IsIntermediate(reply))
        SendCommand("PASS " + Wire(password_), FTP_HANDLER(OnPassReply));
    else
        FatalError(errorLoginFailed);
}

// A 3xx after PASS asks for ACCT with the stored account.
void TMFtp::OnPassReply(const QByteArray &reply)
{
    if (IsCompletion(reply))
        StartServerProbe();
    else if (IsIntermediate(reply))
        SendCommand("ACCT " + Wire(account_), FTP_HANDLER(OnAcctReply));
    else
        FatalError(errorLoginFailed);
}

void TMFtp::OnAcctReply(const QByteArray &reply)
{
    if (IsCompletion(reply))
        StartServerProbe();
    else
        FatalError(errorLoginFailed);
}

// ---- Server probe ----

void TMFtp::StartServerProbe()
{
    // Under TLS the data protection comes first; OnProtReply calls back here, and FEAT follows.
    if (tlsMode_ != tlsOff && !dataProtected_) {
        SendCommand("PBSZ 0", FTP_HANDLER(OnPbszReply));
        return;
    }
    SendCommand("FEAT", FTP_HANDLER(OnFeatReply));
}

void TMFtp::OnFeatReply(const QByteArray &)
{
    // FEAT answers with several lines, so all lines of the last reply are parsed rather than the
    // final line handed in.
    features_ = ParseFeatReply(replies_.lastReplyLines());
    if (features_.Received) {
        QList<QByteArray> names;
        // Only each feature's first word is shown: "MLST type*;size*;" appears as "MLST".
        for (const QByteArray &line : features_.Raw)
            names.append(line.split(' ').first());
        ReportInfo(infoNote, QStringLiteral("Server features: ") +
                                 (names.isEmpty() ? QStringLiteral("none")
                                                  : QString::fromLatin1(names.join(' '))));
    }
    // Decided again now that the features and the address family are known; sizeSupported_ follows
    // the features only when FEAT was understood.
    featureUse_ = DecideFeatureUse(features_, nameCharset_, AddressIsIPv6());
    if (featureUse_.FeaturesKnown)
        sizeSupported_ = featureUse_.Size;
    // The chain runs OPTS UTF8 (when chosen), then OPTS MLST (when chosen), then SYST and the REST
    // probe.
    if (featureUse_.OptsUtf8) {
        SendCommand("OPTS UTF8 ON", FTP_HANDLER(OnOptsUtf8Reply));
        return;
    }
    AskMlstFacts();
}

void TMFtp::OnOptsUtf8Reply(const QByteArray &reply)
{
    const bool accepted = IsCompletion(reply);
    // ApplyOptsUtf8Reply settles the name encoding from the answer; the note tells which encoding
    // a refusal left in force.
    ApplyOptsUtf8Reply(featureUse_, nameCharset_, accepted);
    if (!accepted) {
        ReportInfo(infoNote, QStringLiteral("The server refused OPTS UTF8 ON (%1): %2")
                                 .arg(platform::decodeRemoteName(FinalReplyLine(reply)),
                                      featureUse_.Names == TMFtpNameEncoding::Utf8
                                          ? QStringLiteral("names are sent in UTF-8")
                                      : featureUse_.Names == TMFtpNameEncoding::Gbk
                                          ? QStringLiteral("names are sent in GBK")
                                          : QStringLiteral("names follow the server's listings")));
    }
    AskMlstFacts();
}

// Both paths end with the feature report and StartSystemProbe, as OnOptsMlstReply does after the
// reply.
void TMFtp::AskMlstFacts()
{
    if (!featureUse_.MlstOptions.isEmpty()) {
        SendCommand("OPTS MLST " + featureUse_.MlstOptions, FTP_HANDLER(OnOptsMlstReply));
        return;
    }
    ReportFeatureUse();
    StartSystemProbe();
}

// A refusal only means fewer facts: the listing still works.
void TMFtp::OnOptsMlstReply(const QByteArray &)
{
    ReportFeatureUse();
    StartSystemProbe();
}

void TMFtp::ReportFeatureUse()
{
    if (featureUse_.FeaturesKnown)
        ReportInfo(infoNote, DescribeFeatureUse(featureUse_));
}

// "REST 100" finds out whether the server resumes, unless its FEAT said so.
void TMFtp::StartRestProbe()
{
    // A REST STREAM in FEAT counts as proof, and no probe command is sent.
    if (featureUse_.RestStream) {
        canResume_ = true;
        ReportInfo(infoResumeSupported, QStringLiteral("This site can resume broken downloads/uploads"));
        StartNavigation();
        return;
    }
    SendCommand("REST 100", FTP_HANDLER(OnRestProbeReply));
}

void TMFtp::StartSystemProbe()
{
    // SYST is asked only while the type is still unknown; a greeting may already have set it.
    if (serverType_ == ftpstAutoDetect)
        SendCommand("SYST", FTP_HANDLER(OnSystReply));
    else
        StartRestProbe();
}

void TMFtp::OnSystReply(const QByteArray &reply)
{
    serverType_ = ServerTypeFromSyst(reply);
    StartRestProbe();
}

void TMFtp::OnRestProbeReply(const QByteArray &reply)
{
    // This branch runs once: currentType_ becomes "I", so a second 501 answered in binary falls
    // through to no resume.
    if (ReplyCode(reply) == 501 && currentType_ != "I") {
        // "501 Resuming transfers not allowed in ASCII mode." - the server
        // knows REST but not in the type it starts with: ask again in the
        // binary type, which transfers use.
        currentType_ = "I";
        SendCommand("TYPE I", FTP_HANDLER(OnRestProbeTypeReply));
        return;
    }
    // A 3xx to REST 100 means the server took the offset; REST 0 sets it back to zero before
    // anything is transferred.
    if (IsIntermediate(reply)) {
        canResume_ = true;
        ReportInfo(infoResumeSupported, QStringLiteral("This site can resume broken downloads/uploads"));
        SendCommand("REST 0", FTP_HANDLER(OnRestResetReply));
        return;
    }
    canResume_ = false;
    ReportInfo(infoResumeNotSupported);
    StartNavigation();
}

void TMFtp::OnRestProbeTypeReply(const QByteArray &reply)
{
    if (IsCompletion(reply)) {
        SendCommand("REST 100", FTP_HANDLER(OnRestProbeReply));
        return;
    }
    // Cleared so the next SetType sends TYPE again, since the server's type is now unknown.
    currentType_.clear();
    canResume_ = false;
    ReportInfo(infoResumeNotSupported);
    StartNavigation();
}

// Any answer to REST 0 is accepted; the login goes on.
void TMFtp::OnRestResetReply(const QByteArray &)
{
    StartNavigation();
}

// ---- Start directory ----

void TMFtp::StartNavigation()
{
    // A URL login goes to its own directory; otherwise CWD to the configured start directory, or
    // PWD.
    if (urlState_ != 0)
        GoToUrlDirectory();
    else if (!initialDirectory_.isEmpty())
        SendCommand("CWD " + initialDirectory_, FTP_HANDLER(OnInitialDirectoryReply));
    else
        SendCommand("PWD", FTP_HANDLER(OnLoginPwdReply));
}

void TMFtp::OnInitialDirectoryReply(const QByteArray &reply)
{
    // currentDirectory_ was cleared in StartAttempt, so a refused CWD, or one whose reply quotes
    // no path, falls back to PWD.
    if (IsCompletion(reply))
        currentDirectory_ = QuotedPath(reply);
    if (!currentDirectory_.isEmpty())
        CompleteLogin();
    else
        SendCommand("PWD", FTP_HANDLER(OnLoginPwdReply));
}

void TMFtp::OnLoginPwdReply(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FatalError(errorCommandFailed);
        return;
    }
    currentDirectory_ = QuotedPath(reply);
    // For these two server types the reported path is passed through DrivePathToUnix.
    if (serverType_ == ftpstNetTerm || serverType_ == ftpstServU)
        currentDirectory_ = DrivePathToUnix(currentDirectory_);
    CompleteLogin();
}

void TMFtp::CompleteLogin()
{
    connected_ = true;
    ReportInfo(infoLoggedIn, QStringLiteral("Logged in"));
    PostReady();
    // connecting_ is cleared only after the ready notice has been posted.
    connecting_ = false;
}

// ---- Closing, retries, end of session ----

void TMFtp::OnControlClosed()
{
    // Bumped so handshake callbacks of the ended connection are ignored.
    ++controlSerial_;
    watchdog_.stop();
    // A reply is owed while a command awaits one or a data command has no final OK: a download
    // whose data has all arrived but whose 226 has not is marked failed.
    const bool replyOwed = awaitingReply_ || (dataCommandSent_ && !finalReplyOK_);
    awaitingReply_ = false;
    if (connected_ && busy_ && replyOwed && !quitSent_ && operation_ != opNoop) {
        // The connection ended before the server answered (it hung up, or a
        // time-out closed it): whatever came before the answer, a whole file
        // even, is not confirmed.
        if (operation_ == opDownload || operation_ == opUpload)
            transferOK_ = false;
        if (errorCode_ == errorNone)
            ReportControlClosed();
    }
    AbandonTransfer();
    // An attempt is already scheduled, and it owns what follows.
    if (retrying_)
        return;

    // A server that hangs up in the middle of the login without a word
    // ("220-Welcome" and then nothing) fails the attempt like a reset would.
    if (connecting_ && !connected_ && !stopRetrying_ && errorCode_ == errorNone)
        ReportControlClosed();

    // A refused login asks for new credentials and logs in with them, as
    // often as the user answers. Without anyone to ask, the same credentials
    // would be refused again: that counts as an ordinary failed attempt.
    if (errorCode_ == errorLoginFailed && retryLogin_ && !stopRetrying_ && OnFtpNeedInfo) {
        // connecting_ stays set across the prompts; retryLogin_ and stopRetrying_ are checked
        // again after each prompt, since a prompt may stop the retries.
        connecting_ = true;
        username_ = AskInfo(needUsername, username_);
        if (retryLogin_ && !stopRetrying_)
            password_ = AskInfo(needPassword, password_);
        if (retryLogin_ && !stopRetrying_) {
            // New credentials get a full retry budget and are tried at once.
            retriesLeft_ = retries_;
            ScheduleAttempt(0);
        } else if (connecting_ && !retrying_) {
            EndSession(); // a prompt was cancelled
        }
        return;
    }

    // RetryDecision sets retrying_ when it schedules another attempt; otherwise the session ends
    // here.
    RetryDecision();
    if (retrying_)
        return;
    connecting_ = false;
    EndSession();
}

// Why the control connection ended under a command: the socket's error,
// the TLS layer's reason ("TLS protocol error (wrong version number)": the
// server wrote plain text into the protected stream, and this side ended
// it), or, when the server simply closed, a reset.
void TMFtp::ReportControlClosed()
{
    const int error = LastError();
    // A server that simply closed leaves no socket error; it is reported as WSAECONNRESET.
    const FtpError code = FtpErrorFromSocketError(error != 0 ? error : platform::WSAECONNRESET, &errorText_);
    if (platform::isTlsError(error) && !LastTlsEnd().errorText.isEmpty())
        errorText_ = LastTlsEnd().errorText;
    ReportError(code);
}

// Retries stop once the budget is below zero; otherwise another attempt is scheduled only before
// login and after a recorded error. A retryInterval_ of 30 waits 30000 ms.
void TMFtp::RetryDecision()
{
    if (retriesLeft_ < 0) {
        ReportInfo(infoRetryFinished, QStringLiteral("Retry Finished"));
        stopRetrying_ = true;
    } else if (!stopRetrying_ && !loggedIn_ && errorCode_ != errorNone) {
        ReportInfo(infoRetrying, QString::number(retryInterval_) + QStringLiteral(" Retrying..."));
        stopRetrying_ = false;
        ScheduleAttempt(retryInterval_ * MillisecondsPerSecond);
    }
}

// Ends the session whether it was logged in or not: the proxy target is restored so the next
// StartAttempt saves it again, a QuitMessage is posted to this object, and operation_ is cleared
// before the ready notice.
void TMFtp::EndSession()
{
    connected_ = false;
    connecting_ = false;
    if (urlState_ == 2)
        urlState_ = 0; // the address's login is over
    RestoreProxyTarget();
    ReportInfo(infoDisconnected, QStringLiteral("Disconnected"));
    platform::postMessage(this, QuitMessage);
    operation_ = opNone;
    PostReady();
}
