/*
 * Checks how TMFtp logs in to a ScriptedFtpServer on localhost and how it reports what happens.
 * LoginTest builds the application guard, the server with its standard scripted session, the
 * engine set to the server's port and a Recorder attached to the engine. Each test changes
 * greetings or replies, logs in, and then compares the commands the server received with the
 * recorded info, error and event lines. The cases cover retries, credential prompts, the NOOP
 * keep-alive, refusals while busy or unconnected, host lookup, proxies, listener slots and FEAT.
 * EngineLog collects the engine's debug messages through a Qt message handler for as long as it
 * lives.
 */
#include "EngineTestKit.h"

#include "platform/HostLookup.h"
#include "platform/WinSock.h"
#include "support/ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTcpServer>

#include <algorithm>

using namespace enginetest;
using testsupport::ScriptedFtpServer;
using testsupport::ServerAction;
using testsupport::waitUntil;

namespace {

// The engine's debug lines while it lives.
class EngineLog
{
public:
    // The collected lines are static and shared by every instance, so they are cleared first. The
    // constructor then turns on debug output for the bw.engine category and installs collect,
    // keeping the earlier handler.
    EngineLog()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("bw.engine.debug=true"));
        previous_ = qInstallMessageHandler(&EngineLog::collect);
    }
    // Puts back the earlier handler and clears the filter rules, so Qt's default output returns
    // after the test.
    ~EngineLog()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    // Substring match over every collected line, whether or not it came from the engine.
    bool has(const char *text) const
    {
        return std::any_of(lines().cbegin(), lines().cend(),
                           [text](const QString &line) { return line.contains(QLatin1String(text)); });
    }

private:
    // A function-local static, because a Qt message handler is a plain function with no object.
    // collect reaches the list through this accessor.
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }
    // Message type and context are dropped; only the text is kept.
    static void collect(QtMsgType, const QMessageLogContext &, const QString &text) { lines().append(text); }

    QtMessageHandler previous_ = nullptr;
};

class LoginTest : public ::testing::Test
{
protected:
    // Each test gets a core application, a server running the standard scripted session, and an
    // engine set to that server's port with the recorder attached. Tests change the script before
    // they log in.
    void SetUp() override
    {
        testsupport::ensureCoreApplication();
        server.scriptStandardSession();
        SetUpForTest(ftp, server.port());
        rec.attach(ftp);
    }

    // Returns whether the login succeeded or failed, so tests check LoggedIn themselves where it
    // matters.
    void LoginAndWait()
    {
        ftp.Login();
        ASSERT_TRUE(WaitLoginOver(ftp, rec)) << rec.dump().toStdString();
    }

    // Declared first, so the application exists before the server and engine are built and
    // outlives them, since members are destroyed in reverse order.
    testsupport::CoreApplicationGuard app;
    ScriptedFtpServer server;
    TMFtp ftp;
    Recorder rec;
};

TEST_F(LoginTest, SendsTheLoginSequenceByteForByte)
{
    LoginAndWait();
    // Exact bytes: the credentials come first, then FEAT and SYST, then REST 100 and REST 0, which
    // test resume support and put the offset back, and then PWD.
    EXPECT_EQ(server.received(), QByteArray("USER user\r\nPASS secret\r\nFEAT\r\nSYST\r\nREST 100\r\nREST 0\r\nPWD\r\n"));
    EXPECT_TRUE(ftp.Connected());
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_FALSE(ftp.Busy());
    EXPECT_TRUE(ftp.CanResume());
    EXPECT_EQ(ftp.ServerType(), ftpstUNIX);
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/"));
    EXPECT_EQ(ftp.Operation(), opNone);

    const QStringList expectedOrder = {
        QStringLiteral("info infoConnected "),
        QStringLiteral("info infoConnected 127.0.0.1"),
        QStringLiteral("info infoResumeSupported This site can resume broken downloads/uploads"),
        QStringLiteral("info infoLoggedIn Logged in"),
        QStringLiteral("event Ready"),
        QStringLiteral("event LoggedIn"),
    };
    // Checks order, not adjacency: each expected line is searched for after the previous match.
    // indexOf returns -1 when a line is missing, which fails the EXPECT_GT.
    qsizetype at = -1;
    for (const QString &line : expectedOrder) {
        const qsizetype found = rec.lines.indexOf(line, at + 1);
        EXPECT_GT(found, at) << line.toStdString() << "\n" << rec.dump().toStdString();
        at = found;
    }
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_EQ(rec.count(QStringLiteral("event Busy")), 0); // Busy stays false during a login
}

TEST_F(LoginTest, PasswordNeverReachesTheReports)
{
    LoginAndWait();
    // PASS is reported with a placeholder in place of the password, and no report anywhere
    // contains the password.
    EXPECT_TRUE(rec.has(QStringLiteral("info infoCommand PASS (want to know) :-P\r\n")));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoCommand USER user")));
    EXPECT_FALSE(rec.dump().contains(QLatin1String("secret"))) << rec.dump().toStdString();
}

TEST_F(LoginTest, ReplyTextIsReportedAsReceived)
{
    LoginAndWait();
    // The greeting is reported exactly as the server sent it, line ending included.
    EXPECT_TRUE(rec.has(QStringLiteral("info infoReplyText 220 Scripted server ready.\r\n ")))
        << rec.dump().toStdString();
}

TEST_F(LoginTest, AnonymousServerNeedsNoPassword)
{
    // A 230 reply to USER completes the login, so no PASS is sent, as the verb list shows.
    server.setReply("USER", "230 Anonymous access granted.\r\n");
    ftp.SetUsername(QStringLiteral("anonymous"));
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_EQ(server.verbs(), (QList<QByteArray>{"USER", "FEAT", "SYST", "REST", "REST", "PWD"}));
}

TEST_F(LoginTest, AccountIsSentWhenAsked)
{
    // A 332 reply after PASS asks for an account, so ACCT goes out with the value given to
    // SetAccount.
    server.setReply("PASS", "332 Need account.\r\n");
    server.setReply("ACCT", "230 OK.\r\n");
    ftp.SetAccount(QStringLiteral("acc1"));
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_TRUE(server.commands().contains("ACCT acc1"));
    // The account is a secret like the password: the reports never show it.
    EXPECT_TRUE(rec.has(QStringLiteral("info infoCommand ACCT (want to know) :-P\r\n"))) << rec.dump().toStdString();
    EXPECT_FALSE(rec.dump().contains(QLatin1String("acc1"))) << rec.dump().toStdString();
}

TEST_F(LoginTest, MultiLineGreetingAndRepliesSplitAcrossWrites)
{
    // The line that starts with a space is not a reply line, even though it contains 230; only
    // "220 Ready." ends the greeting. A write chunk of 3 splits every reply into 3-byte writes, so
    // lines arrive in pieces.
    server.setGreeting("220-Welcome to the\r\n220-scripted server\r\n 230 not a reply\r\n220 Ready.\r\n");
    server.setReply("PWD", "257-Here it comes\r\n257 \"/home/user\" is current.\r\n");
    server.setWriteChunk(3);
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/home/user"));
    EXPECT_EQ(server.verbs(), (QList<QByteArray>{"USER", "PASS", "FEAT", "SYST", "REST", "REST", "PWD"}));
    // LastReply keeps the final line of a multi-line reply, without its CRLF.
    EXPECT_EQ(ftp.LastReply(), QByteArray("257 \"/home/user\" is current."));
}

TEST_F(LoginTest, NetTermGreetingSkipsSyst)
{
    // A greeting that names NetTerm sets the server type without sending SYST. Its PWD "/C:/pub"
    // loses the drive part and becomes "/pub".
    server.setGreeting("220 NetTerm FTP server ready\r\n");
    server.setReply("PWD", "257 \"/C:/pub\"\r\n");
    LoginAndWait();
    EXPECT_EQ(ftp.ServerType(), ftpstNetTerm);
    EXPECT_FALSE(server.verbs().contains("SYST"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub"));
}

TEST_F(LoginTest, PresetServerTypeAppliesTheDrivePathRule)
{
    // Presetting the type also skips SYST, and ServU gets the same drive rule: "/D:/ftp" becomes
    // "/ftp".
    ftp.SetServerType(ftpstServU);
    server.setReply("PWD", "257 \"/D:/ftp\" is current directory.\r\n");
    LoginAndWait();
    EXPECT_FALSE(server.verbs().contains("SYST"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/ftp"));
}

TEST_F(LoginTest, SystRefusalGivesDefaultType)
{
    server.setReply("SYST", "500 unknown command\r\n");
    LoginAndWait();
    EXPECT_EQ(ftp.ServerType(), ftpstDefault);
}

TEST_F(LoginTest, InitialDirectoryQuotedByCwdNeedsNoPwd)
{
    ftp.SetInitialDirectory("/pub/in");
    // The quoted path in the 250 reply is taken as the current directory, so no PWD follows.
    server.setReply("CWD", "250 \"/pub/in\" is current directory.\r\n");
    LoginAndWait();
    EXPECT_TRUE(server.commands().contains("CWD /pub/in"));
    EXPECT_FALSE(server.verbs().contains("PWD"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub/in"));
}

TEST_F(LoginTest, InitialDirectoryWithoutQuoteAsksPwd)
{
    // Here the current directory comes from a PWD sent after the CWD, as the last command of the
    // login.
    ftp.SetInitialDirectory("pub");
    server.setReply("PWD", "257 \"/pub\"\r\n");
    LoginAndWait();
    EXPECT_EQ(server.verbs().last(), QByteArray("PWD"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub"));
}

TEST_F(LoginTest, RestRefusedMeansNoResume)
{
    server.setReply("REST", "502 REST not implemented.\r\n");
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_FALSE(ftp.CanResume());
    EXPECT_TRUE(rec.has(QStringLiteral(
        "info infoResumeNotSupported This site cannot resume broken downloads/uploads")));
    // REST 100 is sent once and refused, so no REST 0 follows to put the offset back.
    EXPECT_EQ(server.commands().count("REST 100"), 1);
    EXPECT_FALSE(server.commands().contains("REST 0"));
}

TEST_F(LoginTest, RefusedPwdEndsTheLoginWithAnError)
{
    server.setReply("PWD", "550 No.\r\n");
    LoginAndWait();
    EXPECT_FALSE(ftp.LoggedIn());
    // One errorCommandFailed, and then the session ends without another attempt.
    EXPECT_EQ(rec.count(errorCommandFailed), 1);
    EXPECT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); }));
    EXPECT_FALSE(ftp.Connected());
}

TEST_F(LoginTest, RetriesCountedWithoutPause)
{
    // Worked count: Retries 3 gives 1 + 3 = 4 connections and four refusals, three Retrying
    // reports showing the interval 0, one RetryFinished, and Disconnected only after that.
    server.setGreeting("421 Too many users.\r\n", true);
    ftp.SetRetries(3);
    ftp.SetRetryInterval(0);
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
    EXPECT_EQ(server.connectionCount(), 4);
    EXPECT_EQ(rec.count(errorServerRefused), 4);
    EXPECT_EQ(rec.count(QStringLiteral("info infoRetrying 0 Retrying...")), 3);
    EXPECT_EQ(rec.count(QStringLiteral("info infoRetryFinished Retry Finished")), 1);
    EXPECT_EQ(rec.count(QStringLiteral("info infoDisconnected Disconnected")), 1);
    EXPECT_GT(rec.lines.indexOf(QStringLiteral("info infoDisconnected Disconnected")),
              rec.lines.indexOf(QStringLiteral("info infoRetryFinished Retry Finished")));
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_FALSE(ftp.Connected());
    EXPECT_TRUE(server.received().isEmpty()); // nothing is sent after a refused greeting
}

TEST_F(LoginTest, RetryAfterFailureThenSuccess)
{
    // The greetings are used in order: the first connection is refused and the second succeeds, so
    // one of the two allowed retries is used.
    server.setGreetings({{"421 Busy.\r\n", true}, {"220 Ready.\r\n"}});
    ftp.SetRetries(2);
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(rec.count(infoRetrying), 1);
}

TEST_F(LoginTest, RefusedPasswordAsksUserThenPasswordAndReconnects)
{
    // PASS replies are used in order: 530 on the first connection, 230 on the second. The recorder
    // answers the username and password prompts, and the engine reconnects with the new values.
    server.setReplies("PASS", {{"530 Login incorrect.\r\n"}, {"230 Logged in.\r\n"}});
    rec.answers[needUsername] = {QStringLiteral("user2")};
    rec.answers[needPassword] = {QStringLiteral("pw2")};
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event LoggedIn")); })) << rec.dump().toStdString();
    EXPECT_EQ(rec.needs, (QStringList{QStringLiteral("needUsername"), QStringLiteral("needPassword")}));
    EXPECT_EQ(rec.count(errorLoginFailed), 1);
    EXPECT_EQ(server.connectionCount(), 2);
    const QList<QByteArray> commands = server.commands();
    EXPECT_EQ(commands.mid(0, 4), (QList<QByteArray>{"USER user", "PASS secret", "USER user2", "PASS pw2"}));
    EXPECT_EQ(ftp.Username(), QStringLiteral("user2"));
}

TEST_F(LoginTest, CancelledCredentialPromptEndsTheSession)
{
    server.setReply("PASS", "530 Login incorrect.\r\n");
    // The handler leaves the value unchanged and turns login retry off, so the first prompt ends
    // the session without a second connection.
    ftp.OnFtpNeedInfo = [this](QObject *, TMFtpInfoNeeded need, QString &) {
        rec.needs.append(QLatin1String(FtpInfoNeededName(need)));
        ftp.SetRetryLogin(false);
    };
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
    EXPECT_EQ(rec.needs, QStringList{QStringLiteral("needUsername")});
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(LoginTest, KeepAliveSendsNoopAfterIdleInterval)
{
    LoginAndWait();
    // A one-second interval; the wait below allows 5000 ms for the first NOOP.
    ftp.SetNoopInterval(1);
    EXPECT_EQ(ftp.NoopInterval(), 1);
    ASSERT_TRUE(waitUntil([&] { return server.verbs().contains("NOOP"); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }));
    // The keep-alive leaves Operation at opNoop, even though it raised no Busy event.
    EXPECT_EQ(ftp.Operation(), opNoop);
    EXPECT_EQ(rec.count(QStringLiteral("event Busy")), 0); // NOOP raises no events
    EXPECT_TRUE(rec.has(QStringLiteral("info infoCommand NOOP")));
}

TEST_F(LoginTest, NoopRefusedStopsTheKeepAlive)
{
    server.setReply("NOOP", "502 NOOP not implemented.\r\n");
    LoginAndWait();
    ftp.SetNoopInterval(1);
    // Created after the login, so it collects only debug lines from later on.
    EngineLog log;
    ASSERT_TRUE(waitUntil([&] { return server.verbs().contains("NOOP"); }, 5000));
    // The next tick of the keep-alive, and then a command: a NOOP sent on
    // that tick would reach the server before it.
    ASSERT_TRUE(waitUntil([&] { return log.has("keep-alive tick: the server refused NOOP"); }, 5000));
    const int ready = rec.countEvent("Ready");
    ftp.ChangeDirectory("/pub");
    ASSERT_TRUE(waitUntil([&] { return rec.countEvent("Ready") == ready + 1; })) << rec.dump().toStdString();
    // From the refused NOOP onward, the server sees only the CWD and its PWD: no NOOP is sent
    // again.
    EXPECT_EQ(server.commands().mid(server.commands().indexOf("NOOP")),
              (QList<QByteArray>{"NOOP", "CWD /pub", "PWD"}));
}

TEST_F(LoginTest, NoopIntervalZeroSwitchesTheKeepAliveOff)
{
    LoginAndWait();
    ftp.SetNoopInterval(0);
    // An interval of 0 that started the timer would fire on every turn of the
    // event loop: after an operation (which restarts the keep-alive) and a
    // drain of the loop, the next command would follow a NOOP.
    const int ready = rec.countEvent("Ready");
    ftp.ChangeDirectory("/a");
    ASSERT_TRUE(waitUntil([&] { return rec.countEvent("Ready") == ready + 1; })) << rec.dump().toStdString();
    testsupport::drainEvents();
    ftp.ChangeDirectory("/b");
    ASSERT_TRUE(waitUntil([&] { return rec.countEvent("Ready") == ready + 2; })) << rec.dump().toStdString();
    // No NOOP falls between the two directory changes.
    EXPECT_EQ(server.commands().mid(server.commands().indexOf("CWD /a")), (QList<QByteArray>{"CWD /a", "PWD", "CWD /b", "PWD"}));
    EXPECT_EQ(ftp.NoopInterval(), 0);
}

TEST_F(LoginTest, OperationsRefusedWhenNotConnected)
{
    ftp.ChangeDirectory("/pub");
    ftp.Quit();
    // Two calls made with no connection give two reports and no connection attempt.
    EXPECT_EQ(rec.count(QStringLiteral("info infoDisconnected Not connected to the server")), 2);
    testsupport::drainEvents();
    EXPECT_EQ(rec.count(QStringLiteral("event Busy")), 0);
    EXPECT_EQ(rec.count(QStringLiteral("event Ready")), 0);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(LoginTest, OperationsRefusedWhileBusy)
{
    // An empty reply means CWD is never answered, so the engine stays busy with "/a".
    server.setReply("CWD", ""); // never answers
    LoginAndWait();
    ftp.ChangeDirectory("/a");
    ASSERT_TRUE(ftp.Busy());
    ftp.ChangeDirectory("/b");
    ftp.Login();
    // Both the second ChangeDirectory and the Login are refused while the engine is busy.
    EXPECT_EQ(rec.count(QStringLiteral("info infoBusy The component is busy doing something")), 2);
    ASSERT_TRUE(waitUntil([&] { return server.commands().contains("CWD /a"); }));
    // Everything sent reaches the server before the hang-up does.
    ftp.Disconnect();
    ASSERT_TRUE(waitUntil([&] { return !server.clientConnected(); }));
    EXPECT_EQ(server.verbs().count("CWD"), 1);
    EXPECT_FALSE(server.commands().contains("CWD /b"));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(LoginTest, RefusedConnectionIsRetriedThenEndsTheSession)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ftp.SetPort(closedPort);
    ftp.SetRetries(3);
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
    // Worked count: 1 attempt + 3 retries = 4 refusals, three Retrying reports and one
    // RetryFinished.
    EXPECT_EQ(rec.count(QStringLiteral("error errorConnectionRefused Connection Refused")), 4) << rec.dump().toStdString();
    EXPECT_EQ(rec.count(infoRetrying), 3);
    EXPECT_EQ(rec.count(infoRetryFinished), 1);
    EXPECT_TRUE(rec.has(QStringLiteral("info infoDisconnected Disconnected")));
    // Ready is still raised after the failed session.
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Ready")); }));
    EXPECT_FALSE(ftp.Connected());
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_FALSE(ftp.Retrying());
}

TEST_F(LoginTest, RefusedConnectionWithoutRetriesEndsAtOnce)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ftp.SetPort(closedPort);
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
    EXPECT_EQ(rec.count(errorConnectionRefused), 1);
    EXPECT_EQ(rec.count(infoRetrying), 0);
    EXPECT_EQ(ftp.ErrorCode(), errorConnectionRefused);
}

// Nobody to ask for new credentials: the same ones would be refused again,
// so the refusal counts as a failed attempt and Retries bounds the attempts.
TEST_F(LoginTest, RefusedLoginWithoutPromptHonoursRetries)
{
    server.setReply("PASS", "530 Login incorrect.\r\n");
    // With no prompt handler, the refusal counts as a failed attempt. Worked: Retries 0 gives 1
    // connection and Retries 2 gives 3, with one 530 error for each.
    ftp.OnFtpNeedInfo = nullptr;
    for (int retries : {0, 2}) {
        SCOPED_TRACE(retries);
        rec.lines.clear();
        rec.infos.clear();
        rec.errors.clear();
        // connectionCount adds up across rounds, so each round compares against its own starting
        // value.
        const int before = server.connectionCount();
        ftp.SetRetries(retries);
        ftp.Login();
        ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
        EXPECT_EQ(server.connectionCount() - before, retries + 1);
        EXPECT_EQ(rec.count(QStringLiteral("error errorLoginFailed 530 Login incorrect.")), retries + 1)
            << rec.dump().toStdString();
        EXPECT_EQ(rec.count(infoRetryFinished), 1);
        EXPECT_FALSE(ftp.Connecting());
    }
}

TEST_F(LoginTest, RefusalsCarryTheServersLastLine)
{
    server.setGreetings({{"421-Too many users.\r\n421 Try later.\r\n", true}});
    LoginAndWait();
    EXPECT_TRUE(rec.has(QStringLiteral("error errorServerRefused 421 Try later."))) << rec.dump().toStdString();
}

TEST_F(LoginTest, HostNotFoundIsReportedWithItsCode)
{
    // RAII helper, so the failing-host table is cleared even if an assertion leaves the test
    // early. The entry is in lower case while the server name below is mixed case, and the lookup
    // is still expected to fail it.
    struct Failing {
        Failing() { platform::HostLookup::setFailingHosts({{QStringLiteral("no.such.host"), platform::WSAHOST_NOT_FOUND}}); }
        ~Failing() { platform::HostLookup::setFailingHosts({}); }
    } failing;
    ftp.SetServer(QStringLiteral("No.Such.Host"));
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return !rec.errors.isEmpty() && !ftp.Connecting(); }));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoResolving No.Such.Host")));
    EXPECT_TRUE(rec.has(QStringLiteral("error errorHostNotFound Address resolution error"))) << rec.dump().toStdString();
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(LoginTest, LongHostNameIsResolvedInFull)
{
    // Worked length: 61 + 62 + 62 + 5 = 190 characters, which the next line checks is over 180.
    const QString name = QStringLiteral("a%1.b%1.c%1.test").arg(QString(60, QLatin1Char('x')));
    ASSERT_GT(name.size(), 180);
    platform::HostLookup::setFixedHosts({{name, 0x7F000001u}});
    ftp.SetServer(name);
    LoginAndWait();
    platform::HostLookup::setFixedHosts({});
    EXPECT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
    EXPECT_TRUE(rec.has(QStringLiteral("info infoResolving ") + name));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoResolved 127.0.0.1")));
}

TEST_F(LoginTest, EmptyServerIsRefusedWithoutNetwork)
{
    ftp.SetServer(QString());
    // A fresh engine with its own recorder. Its server is only spaces, which counts as no server,
    // so Login reports errorNoServer without connecting and still raises Ready.
    TMFtp fresh;
    Recorder r;
    r.attach(fresh);
    fresh.SetServer(QStringLiteral("   "));
    fresh.Login();
    EXPECT_EQ(r.count(errorNoServer), 1);
    EXPECT_FALSE(fresh.Connecting());
    EXPECT_TRUE(waitUntil([&] { return r.has(QStringLiteral("event Ready")); }));
}

TEST_F(LoginTest, QuitEndsTheSession)
{
    LoginAndWait();
    ftp.Quit();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
    EXPECT_EQ(server.verbs().last(), QByteArray("QUIT"));
    EXPECT_EQ(rec.count(QStringLiteral("info infoDisconnected Disconnected")), 1);
    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }));
    EXPECT_FALSE(ftp.Connected());
    EXPECT_FALSE(ftp.LoggedIn());
    EXPECT_EQ(rec.count(infoRetrying), 0);
}

TEST_F(LoginTest, QuitEndsEvenWhenTheServerKeepsTheConnection)
{
    // The server answers QUIT but does not close the connection; the engine still ends the session
    // itself.
    server.setReply("QUIT", "221 Goodbye, but I stay.\r\n");
    LoginAndWait();
    ftp.Quit();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")) && !ftp.Busy(); }));
    EXPECT_FALSE(ftp.Connected());
}

TEST_F(LoginTest, ServerClosingAfterLoginEndsTheSession)
{
    // NOOP is answered with 421, with the third argument true. The session ends with Quit, with no
    // retry and no error report.
    server.setReply("NOOP", "421 Timeout.\r\n", true);
    LoginAndWait();
    ftp.SetNoopInterval(1);
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); })) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(rec.count(infoRetrying), 0);
    EXPECT_TRUE(rec.errors.isEmpty());
}

TEST_F(LoginTest, DisconnectDuringLoginReportsOnce)
{
    // With an empty greeting the connection opens but no reply ever comes, so the login waits
    // until Disconnect.
    server.setGreeting(""); // connects, never greets
    ftp.SetRetries(3);
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("info infoConnected 127.0.0.1")); }));
    ftp.Disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); }));
    testsupport::drainEvents();
    EXPECT_EQ(rec.count(QStringLiteral("info infoDisconnected Disconnected")), 1) << rec.dump().toStdString();
    // Despite Retries 3 there is one Disconnected and one Quit, and only one connection is made.
    EXPECT_EQ(rec.count(QStringLiteral("event Quit")), 1);
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(LoginTest, AbortDuringLoginStopsAllAttempts)
{
    server.setGreeting("");
    ftp.SetRetries(3);
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("info infoConnected 127.0.0.1")); }));
    ftp.Abort();
    // Checked right after the call, with no wait, so Aborted is raised while Abort runs.
    EXPECT_TRUE(rec.has(QStringLiteral("event Aborted")));
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); }));
    testsupport::drainEvents();
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(rec.count(infoRetrying), 0);
}

TEST_F(LoginTest, AbortDuringRetryPause)
{
    server.setGreeting("421 Busy.\r\n", true);
    ftp.SetRetries(3);
    // A 30-second pause keeps the engine in Retrying while Abort is called; the Retrying report
    // shows the 30.
    ftp.SetRetryInterval(30);
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return ftp.Retrying(); })) << rec.dump().toStdString();
    ftp.Abort();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")); }));
    EXPECT_FALSE(ftp.Connecting());
    EXPECT_FALSE(ftp.Retrying());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_TRUE(rec.has(QStringLiteral("info infoRetrying 30 Retrying...")));
}

// ---- Proxies ----

struct ProxyCase {
    const char *name;
    TMFtpProxyType proxy;
    // Only a port other than 21 shows up in the USER forms, as ":2121" in the expected lists.
    quint16 targetPort;
    QList<QByteArray> expected; // the commands up to the real login's USER/PASS
};

class ProxyTest : public LoginTest, public ::testing::WithParamInterface<ProxyCase>
{
};

TEST_P(ProxyTest, FirstCommandsThroughTheProxy)
{
    const ProxyCase &c = GetParam();
    server.setReply("HOST", "331 Host accepted.\r\n");
    server.setReply("OPEN", "220 Connected.\r\n");
    server.setReply("SITE", "220 Connected to target.\r\n");
    // The Site proxy takes two PASS commands, first the proxy's own login and then the target's,
    // so two 230 replies are scripted in that order.
    if (c.proxy == proxySite)
        server.setReplies("PASS", {{"230 Proxy ok.\r\n"}, {"230 Logged in.\r\n"}});
    ftp.SetServer(QStringLiteral("ftp.target.example"));
    ftp.SetPort(c.targetPort);
    ftp.SetProxyType(c.proxy);
    ftp.SetProxyServer(QStringLiteral("127.0.0.1"));
    ftp.SetProxyPort(server.port());
    ftp.SetProxyUsername(QStringLiteral("proxyman"));
    ftp.SetProxyPassword(QStringLiteral("proxypw"));
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
    // Only the first expected.size() commands are compared; the rest of the login follows the
    // standard script.
    EXPECT_EQ(server.commands().mid(0, c.expected.size()), c.expected);
    // After the greeting the engine names the real target again.
    EXPECT_EQ(ftp.Server(), QStringLiteral("ftp.target.example"));
    EXPECT_EQ(ftp.Port(), c.targetPort);
}

// Worked forms for target ftp.target.example and user "user": HostUser sends "USER host!user" and
// UserSite sends "USER user@host", each adding ":2121" to the host for port 2121. Host and Open
// send their verb with the host before USER, and Site logs in to the proxy first.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, ProxyTest,
    ::testing::Values(
        ProxyCase {"Host", proxyHost, 21, {"HOST ftp.target.example", "USER user", "PASS secret"}},
        ProxyCase {"HostUser", proxyHostUser, 21, {"USER ftp.target.example!user", "PASS secret"}},
        ProxyCase {"HostUserPort2121", proxyHostUser, 2121, {"USER ftp.target.example:2121!user", "PASS secret"}},
        ProxyCase {"Open", proxyOpen, 21, {"OPEN ftp.target.example", "USER user", "PASS secret"}},
        ProxyCase {"Site", proxySite, 21,
                   {"USER proxyman", "PASS proxypw", "SITE ftp.target.example", "USER user", "PASS secret"}},
        ProxyCase {"UserSite", proxyUserSite, 21, {"USER user@ftp.target.example", "PASS secret"}},
        ProxyCase {"UserSitePort2121", proxyUserSite, 2121, {"USER user@ftp.target.example:2121", "PASS secret"}}),
    [](const ::testing::TestParamInfo<ProxyCase> &c) { return std::string(c.param.name); });

TEST_F(LoginTest, BlankProxyServerMeansNoProxy)
{
    ftp.SetProxyType(proxyHost);
    ftp.SetProxyServer(QStringLiteral("  "));
    LoginAndWait();
    // A blank proxy server resets the type to proxyNone, and USER goes straight out.
    EXPECT_EQ(ftp.ProxyType(), proxyNone);
    EXPECT_EQ(server.commands().first(), QByteArray("USER user"));
}

TEST_F(LoginTest, ProxyRefusingHostFailsTheLogin)
{
    server.setReply("HOST", "530 No such host.\r\n");
    ftp.SetServer(QStringLiteral("ftp.target.example"));
    ftp.SetProxyType(proxyHost);
    ftp.SetProxyServer(QStringLiteral("127.0.0.1"));
    ftp.SetProxyPort(server.port());
    LoginAndWait();
    // A 530 reply to HOST counts as a server refusal, and the login fails.
    EXPECT_EQ(rec.count(errorServerRefused), 1);
    EXPECT_FALSE(ftp.LoggedIn());
}

TEST_F(LoginTest, ProxyFailingBeforeGreetingThenRetrySucceedsToTheTarget)
{
    // The first proxy connection ends without a greeting. Retries 1 allows a second one, whose
    // first command is the UserSite form.
    server.setGreetings({{"", true}, {"220 Proxy ready.\r\n"}});
    ftp.SetRetries(1);
    ftp.SetServer(QStringLiteral("ftp.target.example"));
    ftp.SetPort(21);
    ftp.SetProxyType(proxyUserSite);
    ftp.SetProxyServer(QStringLiteral("127.0.0.1"));
    ftp.SetProxyPort(server.port());
    LoginAndWait();
    EXPECT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.commands().first(), QByteArray("USER user@ftp.target.example"));
}

// ---- Listeners ----

TEST_F(LoginTest, ListenersFollowThePublishedHandlerInSlotOrder)
{
    QStringList order;
    // The published handler runs first, and then the listeners run in slot order.
    ftp.OnFtpInfo = [&](QObject *, FtpInfo, const QString &) { order.append(QStringLiteral("published")); };
    for (int i = 1; i <= 4; ++i) {
        const int slot = ftp.AddInfoListener(
            [&order, i](QObject *, FtpInfo, const QString &) { order.append(QString::number(i)); });
        EXPECT_EQ(slot, i);
    }
    // With all four slots filled, a fifth add returns -1; so does a null listener.
    EXPECT_EQ(ftp.AddInfoListener([](QObject *, FtpInfo, const QString &) {}), -1);
    EXPECT_EQ(ftp.AddInfoListener(nullptr), -1);
    ftp.RemoveInfoListener(2);
    // Removing slot 2 frees it. The next listener takes slot 2 and runs in that slot's place.
    EXPECT_EQ(ftp.AddInfoListener([&order](QObject *, FtpInfo, const QString &) { order.append("new2"); }), 2);

    // Refused because the engine is not connected. This produces one info report, which reaches
    // the published handler and all four listeners.
    ftp.ChangeDirectory("/x"); // refused: one infoDisconnected report
    EXPECT_EQ(order, (QStringList{"published", "1", "new2", "3", "4"}));

    int ready = 0;
    EXPECT_EQ(ftp.AddNotifyListener(notifyFtpReady, [&](QObject *) { ++ready; }), 1);
    // Notify kinds 0 and 17 are rejected with -1, while notifyFtpReady got slot 1.
    EXPECT_EQ(ftp.AddNotifyListener(0, [&](QObject *) { ++ready; }), -1);
    EXPECT_EQ(ftp.AddNotifyListener(17, [&](QObject *) { ++ready; }), -1);
    int errors = 0;
    EXPECT_EQ(ftp.AddErrorListener([&](QObject *, FtpError, const QString &) { ++errors; }), 1);
    // A refused password with login retry off ends the session. The wait on Ready then checks that
    // the single error reached the error listener once.
    server.setReply("PASS", "530 No.\r\n");
    ftp.SetRetryLogin(false);
    ftp.OnFtpNeedInfo = [&](QObject *, TMFtpInfoNeeded, QString &) { ftp.SetRetryLogin(false); };
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return ready > 0; }));
    EXPECT_EQ(errors, 1);
}

} // namespace

// FEAT is asked once, after the credentials; its lines end up in
// Features(), and a server that does not know it logs in as before.
TEST_F(LoginTest, FeaturesAreReadOnceAfterLogin)
{
    struct Case {
        QByteArray reply;
        bool received;
        bool mlsd;
        bool utf8;
        bool epsv;
    };
    // MLST among the FEAT lines sets Mlsd, and UTF8 and EPSV set their own flags. SIZE alone sets
    // none of the three, and a 500 reply leaves Received false.
    const Case cases[] = {
        {"211-Features:\r\n MLST type*;size*;modify*;\r\n UTF8\r\n EPSV\r\n211 End\r\n", true, true, true, true},
        {"211-Features:\r\n SIZE\r\n211 End\r\n", true, false, false, false},
        {"500 FEAT not understood.\r\n", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.constData());
        server.setReply("FEAT", c.reply);
        rec.lines.clear();
        LoginAndWait();
        ASSERT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
        EXPECT_EQ(ftp.Features().Received, c.received);
        EXPECT_EQ(ftp.Features().Mlsd, c.mlsd);
        EXPECT_EQ(ftp.Features().Utf8, c.utf8);
        EXPECT_EQ(ftp.Features().Epsv, c.epsv);
        EXPECT_EQ(rec.dump().contains(QStringLiteral("Server features: ")), c.received);
        // Quit between rounds, so the next LoginAndWait starts a fresh session on the same server.
        ftp.Quit();
        ASSERT_TRUE(waitUntil([&] { return !ftp.Connected() && !ftp.Busy(); }));
    }
    // Three logins with one FEAT each. The first FEAT comes right after the first PASS.
    EXPECT_EQ(server.verbs().count("FEAT"), 3);
    EXPECT_EQ(server.verbs().indexOf("FEAT"), server.verbs().indexOf("PASS") + 1);
}
