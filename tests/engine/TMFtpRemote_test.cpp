/*
 * Tests the engine's directory commands against a scripted FTP server: each test scripts the
 * replies it needs, calls the engine, waits for the recorder to see the matching event, then
 * checks the exact bytes the server read and the engine's state afterwards. SetUp logs in first
 * and notes how many bytes the server had received by then. Sent() can then return only what each
 * test caused, and the recorder lines are cleared so checks on event order start from the test's
 * own first event.
 */
#include "EngineTestKit.h"

#include "support/ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;
using testsupport::ScriptedFtpServer;
using testsupport::waitUntil;

namespace {

class DirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.scriptStandardSession();
        SetUpForTest(ftp, server.port());
        rec.attach(ftp);
        ftp.Login();
        ASSERT_TRUE(WaitLoginOver(ftp, rec));
        ASSERT_TRUE(ftp.LoggedIn());
        // Bytes received during login; Sent() skips this many so comparisons start at the test's
        // first command.
        loginBytes = server.received().size();
        rec.lines.clear();
    }

    QByteArray Sent() const { return server.received().mid(loginBytes); }

    testsupport::CoreApplicationGuard app;
    ScriptedFtpServer server;
    TMFtp ftp;
    Recorder rec;
    qsizetype loginBytes = 0;
};

TEST_F(DirectoryTest, CwdReplyQuotingTheDirectoryNeedsNoPwd)
{
    server.setReply("CWD", "250 \"/pub/x\" is the current directory.\r\n");
    ftp.ChangeDirectory("pub/x");
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event DirectoryChanged")); }));
    EXPECT_EQ(Sent(), QByteArray("CWD pub/x\r\n"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub/x"));
    EXPECT_TRUE(ftp.ChangeDirOK());
    // The first event of the operation is Busy, and DirectoryChanged comes straight after Ready,
    // so listeners see the engine idle before they learn the directory changed.
    EXPECT_EQ(rec.lines.first(), QStringLiteral("event Busy"));
    EXPECT_EQ(rec.lines.indexOf(QStringLiteral("event DirectoryChanged")),
              rec.lines.indexOf(QStringLiteral("event Ready")) + 1);
}

TEST_F(DirectoryTest, CwdWithoutQuoteAsksPwd)
{
    server.setReply("PWD", "257 \"/\xd6\xd0\xce\xc4\"\r\n"); // GBK bytes stay as they are
    ftp.ChangeDirectory("\xd6\xd0\xce\xc4");
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event DirectoryChanged")); }));
    // The standard CWD reply carries no quoted path, so the engine asks PWD and takes the
    // directory from its 257 reply without changing the bytes.
    EXPECT_EQ(Sent(), QByteArray("CWD \xd6\xd0\xce\xc4\r\nPWD\r\n"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/\xd6\xd0\xce\xc4"));
}

TEST_F(DirectoryTest, FailedCwdReportsThenStillCompletes)
{
    server.setReply("CWD", "550 No such directory.\r\n");
    ftp.ChangeDirectory("/nope");
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event DirectoryChanged")); }));
    EXPECT_FALSE(ftp.ChangeDirOK());
    // A refused CWD keeps the directory from login ("/") and ChangeDirOK turns false, yet
    // DirectoryChanged still fires.
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/"));
    const qsizetype error = rec.lines.indexOf(QStringLiteral("error errorAccessDenied Access denied or file not found"));
    ASSERT_GE(error, 0) << rec.dump().toStdString();
    // The error is logged before Ready, and once idle ErrorText is empty and Operation is opNone
    // again.
    EXPECT_LT(error, rec.lines.indexOf(QStringLiteral("event Ready")));
    EXPECT_FALSE(ftp.Busy());
    EXPECT_EQ(ftp.Operation(), opNone);
    EXPECT_TRUE(ftp.ErrorText().isEmpty());
}

TEST_F(DirectoryTest, CdupSendsTheVerbWithATrailingBlank)
{
    server.setReply("CDUP", "250 OK.\r\n");
    server.setReply("PWD", "257 \"/\"\r\n");
    ftp.ChangeDirectoryUp();
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event DirectoryChanged")); }));
    EXPECT_EQ(Sent(), QByteArray("CDUP \r\nPWD\r\n"));
}

TEST_F(DirectoryTest, SynchronousUseReturnsAfterTheReadyMessage)
{
    server.setReply("CWD", "250 \"/sync\"\r\n");
    ftp.SetAsynchronous(false);
    ftp.ChangeDirectory("/sync");
    // In synchronous mode the call returns only after the operation has finished, so no wait is
    // needed before these checks.
    EXPECT_FALSE(ftp.Busy());
    EXPECT_TRUE(rec.has(QStringLiteral("event DirectoryChanged")));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/sync"));
}

TEST_F(DirectoryTest, AsynchronousIsKeptWhileBusy)
{
    server.setReply("CWD", "");
    ftp.ChangeDirectory("/slow");
    // The engine must still be busy here: SetAsynchronous(false) is then ignored and Asynchronous
    // stays true.
    ASSERT_TRUE(ftp.Busy());
    ftp.SetAsynchronous(false);
    EXPECT_TRUE(ftp.Asynchronous());
}

// The control connection is a Telnet connection: a 0xFF byte in a name goes
// doubled, or "x\xff\xf4y" reaches the server as x, an interrupt, y.
TEST_F(DirectoryTest, TelnetIacInNamesIsDoubled)
{
    server.setReply("CWD", "250 \"/x\"\r\n");
    server.setReply("MKD", "257 \"/x\" created.\r\n");
    server.setReply("DELE", "250 Deleted.\r\n");
    const struct
    {
        const char *what;
        std::function<void()> run;
        const char *event;
        QByteArray wire;
    } cases[] = {
        {"CWD", [&] { ftp.ChangeDirectory("x\xff\xf4y"); }, "DirectoryChanged", "CWD x\xff\xff\xf4y\r\n"},
        {"MKD", [&] { ftp.CreateDirectory("\xff"); }, "DirectoryCreated", "MKD \xff\xff\r\n"},
        {"DELE", [&] { ftp.DeleteFile("a\xff\xff\xf2"); }, "FileDeleted", "DELE a\xff\xff\xff\xff\xf2\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec.lines.clear();
        const qsizetype before = server.received().size();
        c.run();
        ASSERT_TRUE(waitUntil([&] { return rec.hasEvent(c.event) && !ftp.Busy(); })) << rec.dump().toStdString();
        // Only the first c.wire.size() bytes are compared, so anything the engine sends after the
        // command does not affect the check.
        EXPECT_EQ(server.received().mid(before).left(c.wire.size()), c.wire);
        // The log shows the name as it is.
        const QByteArray verb = c.wire.left(c.wire.indexOf(' '));
        bool logged = false;
        for (const QString &line : rec.lines)
            logged = logged || line.startsWith(QStringLiteral("info infoCommand ") + QLatin1String(verb));
        EXPECT_TRUE(logged) << rec.dump().toStdString();
    }
    // Each of the three commands ended in its event and the connection is still up.
    EXPECT_TRUE(ftp.Connected());
}

TEST_F(DirectoryTest, ServerClosingDuringAnOperationEndsIt)
{
    // The 421 reply ends the session: the test waits for Quit and expects the engine to be
    // disconnected.
    server.setReply("CWD", "421 Going down.\r\n", true);
    ftp.ChangeDirectory("/x");
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("event Quit")) && !ftp.Busy(); }));
    EXPECT_FALSE(ftp.Connected());
}

} // namespace
