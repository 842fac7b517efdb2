// Transfers against servers that stall, lie about sizes, hang up or let
// strangers in, in passive and active mode: the engine never waits without
// end, never reports a broken transfer as done and never loses a local file.

#include "ScriptedSessionTest.h"

#include "engine/FtpCache.h"
#include "support/ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;
using testsupport::DataAction;
using testsupport::ScriptedFtpServer;
using testsupport::waitUntil;

namespace {

// Expected texts when SetTimeOut(1) runs out: this one for a data connection that stays open but
// sends nothing, the next for a control connection that gives no reply. The "1 s" in both matches
// the one-second time-out each test here sets.
const QString DataSilence = QStringLiteral("error errorTimedOut Connection timed out: no data for 1 s");
const QString ReplySilence =
    QStringLiteral("error errorTimedOut Connection timed out: no reply from the server within 1 s");

// Builds five Unix-style listing lines named f0 to f4, each ending in CRLF. The tests count
// exactly 5 infoListingLine reports from it, or 6 entries once one more valid line is put in
// front.
QByteArray FiveLines()
{
    QByteArray lines;
    for (int i = 0; i < 5; ++i)
        lines += "-rw-r--r--   1 u g    5 Jan 01  2020 f" + QByteArray::number(i) + "\r\n";
    return lines;
}

// Fixture that takes a bool parameter (see the instantiation below). ScriptedSessionTest supplies
// server, ftp, rec and the helpers used here. SetUp scripts a LIST answer and then logs in, so
// each test starts connected.
class HostileTransferTest : public enginetest::ScriptedSessionTest
{
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        // The listing is scripted before LogIn so that any test calling List without its own
        // action still gets five lines over a data connection.
        server.setDataAction("LIST", DataAction {"150 Here comes the listing.\r\n", FiveLines()});
        LogIn();
    }

    // After an operation that ended the session: the next login and a
    // directory change work.
    void ExpectUsableAgain()
    {
        // Waiting for Busy to clear as well as for Quit keeps the LogIn below from being refused
        // as busy, the refusal OperationsRefusedWhileBusy checks.
        ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("Quit") && !ftp.Busy(); })) << rec.dump().toStdString();
        EXPECT_FALSE(ftp.Connected());
        LogIn();
        server.setReply("CWD", "250 \"/again\"\r\n");
        ftp.ChangeDirectory("/again");
        ASSERT_TRUE(WaitIdleAfter("DirectoryChanged"));
        EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/again"));
        EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    }
    // Calls Abort from the event loop once `ready` holds.
    void AbortWhen(std::function<bool()> ready) { enginetest::AbortWhen(poll, ftp, std::move(ready)); }

    // Timer that AbortWhen uses to poll its condition from the event loop. As a member it lives as
    // long as the test.
    QTimer poll;
};

// true runs passive mode and false runs active mode, as the skip in
// DataCallerFromAnotherAddressIsRefused shows. PassiveOrActive names the two runs.
INSTANTIATE_TEST_SUITE_P(Modes, HostileTransferTest, ::testing::Values(true, false), enginetest::PassiveOrActive);

// ---- Waits that would never end ----

TEST_P(HostileTransferTest, StalledDownloadsTimeOutAndKeepTheOldFile)
{
    // Each row holds a RETR data action, or a plain RETR reply when retrReply is set, plus the
    // single error line the engine must report.
    const struct {
        const char *name;
        DataAction action;
        QByteArray retrReply; // instead of the data action
        QString error;
    } cases[] = {
        {"data stalls after 100000 bytes",
         DataAction {"150 Sending.\r\n", QByteArray(100000, 'n'), "", false, true}, "", DataSilence},
        {"data ends, final reply never comes", DataAction {"150 Sending.\r\n", QByteArray(100000, 'n'), ""}, "",
         ReplySilence},
        {"150 and then nothing at all", DataAction {}, "150 Opening data connection.\r\n", DataSilence},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty retrReply selects the data action. The third row has an empty action and only
        // gets a 150 reply, so no data ever arrives.
        if (c.retrReply.isEmpty())
            server.setDataAction("RETR", c.action);
        else
            server.setReply("RETR", c.retrReply);
        // Rewritten every round, so each case starts from the same 2000-byte file that the failed
        // download must leave as it was.
        Write(Local("old"), QByteArray(2000, 'o'));
        // Answering Overwrite takes the replace path rather than the append path, which is where a
        // broken transfer could destroy the old file.
        rec.answers[needResumeDecision] = {QStringLiteral("Overwrite")};
        ftp.SetTimeOut(1);
        ftp.DownloadFile("f", Local("old")); // returns: bounded by the time-out
        // With a one-second time-out the call has already ended here, so the engine must not still
        // be busy.
        EXPECT_FALSE(ftp.Busy());
        EXPECT_EQ(ErrorLines(), QStringList {c.error}) << rec.dump().toStdString();
        EXPECT_FALSE(ftp.TransferOK());
        EXPECT_EQ(Read(Local("old")), QByteArray(2000, 'o'));
        // The only name in the folder is still "old", so no partial or temporary file stays
        // behind.
        EXPECT_EQ(LocalNames(), QStringList {QStringLiteral("old")});
        ExpectUsableAgain();
        // Clearing the scripted RETR replies stops a reply set for one row from answering in place
        // of a later row's data action.
        server.setReplies("RETR", {});
    }
}

TEST_P(HostileTransferTest, StalledListingTimesOut)
{
    // The five lines are sent, and then the connection stays open with no final reply, so only the
    // data time-out can end the listing.
    server.setDataAction("LIST", DataAction {"150 Listing.\r\n", FiveLines(), "", false, true});
    ftp.SetTimeOut(1);
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("Quit")) << rec.dump().toStdString();
    EXPECT_EQ(ErrorLines(), QStringList {DataSilence}) << rec.dump().toStdString();
    // All five lines are still reported, even though the listing as a whole failed.
    EXPECT_EQ(rec.count(infoListingLine), 5);
    // The cache entry for this host, port, user and root folder must not exist. A cached cut
    // listing would later be shown as if it were complete.
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(ftpcache::CacheFilePath(
        cache.path(), QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), "/", ftpcache::Files))))
        << "a cut listing is not cached";
    ExpectUsableAgain();
}

TEST_P(HostileTransferTest, UploadToAServerThatStopsReadingTimesOut)
{
    const QString path = Local("big");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 64 << 20 is 67108864 bytes. resize creates a sparse file of that size at once, larger
        // than the socket buffers can hold, so the writer has to block.
        ASSERT_TRUE(f.resize(64 << 20)); // sparse; more than the sockets buffer
    }
    DataAction stall {"150 Ok to send.\r\n", "", "226 Done.\r\n", true};
    // The server stops reading the data connection. Writes therefore stall once the buffers are
    // full, and only the time-out ends the upload.
    stall.stopReading = true;
    server.setDataAction("STOR", stall);
    ftp.SetTimeOut(1);
    // The Busy check right after UploadFile depends on the call returning only once the upload has
    // ended.
    ftp.SetAsynchronous(false);
    ftp.UploadFile(path, "big");
    EXPECT_FALSE(ftp.Busy());
    EXPECT_EQ(ErrorLines(), QStringList {DataSilence}) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.TransferOK());
    // Some bytes went out before the stall, but far fewer than 67108864. This shows the time-out
    // stopped a transfer that was already moving.
    EXPECT_GT(ftp.BytesTransferred(), 0);
    EXPECT_LT(ftp.BytesTransferred(), 64 << 20);
    ExpectUsableAgain();
}

// ---- Failures that looked like success ----

TEST_P(HostileTransferTest, DownloadShorterThanItsSizeFails)
{
    // Worked case: the local part holds 100 bytes, so REST 100 goes out, and the server then sends
    // 400. That gives 100 + 400 = 500 of the 1000 that SIZE announced, so the transfer fails even
    // though the data connection closed normally.
    server.setReply("SIZE", "213 1000\r\n");
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", QByteArray(400, 'r')});
    Write(Local("part"), QByteArray(100, 'p'));
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("f", Local("part"));
    EXPECT_TRUE(Sent().contains("REST 100\r\n"));
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorDataConnection Transfer incomplete: 500 of 1000 bytes received")});
}

TEST_P(HostileTransferTest, ControlConnectionClosedBeforeTheFinalReply)
{
    DataAction hangUp {"150 Sending.\r\n", "all of it", ""};
    // The server closes the control connection right after sending all the data, before any final
    // reply.
    hangUp.hangUpAfterData = true;
    server.setDataAction("RETR", hangUp);
    Write(Local("old"), "old contents");
    rec.answers[needResumeDecision] = {QStringLiteral("Overwrite")};
    ftp.DownloadFile("f", Local("old"));
    // Every byte arrived, but no final reply confirmed the transfer, so it counts as failed.
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorConnectionReset Connection reset by remote side")});
    EXPECT_EQ(Read(Local("old")), QByteArray("old contents")) << "unconfirmed data replaces nothing";
    EXPECT_EQ(LocalNames(), QStringList {QStringLiteral("old")});
    ExpectUsableAgain();
}

TEST_P(HostileTransferTest, ResumeWithoutServerSupportFetchesTheWholeFile)
{
    // Disconnecting and logging in again makes the REST probe done at login meet the 502, which
    // turns resume off for the new session.
    ftp.Disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("Quit"); }));
    server.setReply("REST", "502 REST not implemented.\r\n");
    LogIn();
    ASSERT_FALSE(ftp.CanResume());
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "abcdef"});
    Write(Local("part"), "abc");
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    // Asked to resume "abc" when six bytes are on offer, the engine sends no REST and reports that
    // it will overwrite. The file ends as "abcdef", not "abcabcdef".
    ftp.DownloadFile("f", Local("part"));
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_FALSE(Sent().contains("REST"));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoResumeNotSupported resume this file error, I will overwrite it")));
    EXPECT_EQ(Read(Local("part")), QByteArray("abcdef"));
}

// ---- The user's file ----

TEST_P(HostileTransferTest, FailedOverwriteLeavesTheOldFile)
{
    // Compared with the earlier table, rows add a disk-full flag that caps the file size during
    // the download. error is only a prefix, because the local-write text goes on with the path.
    const struct {
        const char *name;
        DataAction action;
        QByteArray retrReply; // instead of the data action
        bool diskFull;
        const char *error;
    } cases[] = {
        {"426 after 400000 bytes",
         DataAction {"150 Sending.\r\n", QByteArray(400000, 'n'), "426 Connection closed; transfer aborted.\r\n"},
         "", false, "error errorDataConnection 426 Connection closed; transfer aborted."},
        {"refused", DataAction {}, "550 No such file.\r\n", false,
         "error errorAccessDenied Access denied or file not found"},
        {"disk full", DataAction {"150 Sending.\r\n", QByteArray(1 << 20, 'n'), "426 Connection closed.\r\n"}, "",
         true, "error errorLocalWrite Cannot write local file "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so ErrorLines sees only this row's error.
        rec.lines.clear();
        if (c.retrReply.isEmpty()) {
            // The scripted RETR replies are cleared before the data action is set, so the 550 from
            // the row before does not answer the disk-full row.
            server.setReplies("RETR", {});
            server.setDataAction("RETR", c.action);
        } else {
            server.setReply("RETR", c.retrReply);
        }
        // 2000000 bytes with mode 0640, written before any limit is set. The file must come out of
        // the failed download with the same bytes and the same name.
        Write(Local("old"), QByteArray(2000000, 'o'));
        ASSERT_EQ(::chmod(QFile::encodeName(Local("old")).constData(), 0640), 0);
        rec.answers[needResumeDecision] = {QStringLiteral("Overwrite")};
        rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring the
        // signal turns the oversized write into a failing write call that the engine must report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the disk-full row lowers the limit: 64 * 1024 = 65536 bytes, against the 1048576
        // the server sends, so a write fails partway through.
        if (c.diskFull) {
            rlimit small = old;
            small.rlim_cur = 64 * 1024; // "File too large", as a full disk would refuse
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        // The limit and the handler are put back straight after this call, before any assertion,
        // so the lowered limit cannot reach later rows or tests.
        ftp.DownloadFile("f", Local("old"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ftp.TransferOK());
        const QStringList errors = ErrorLines();
        ASSERT_EQ(errors.size(), 1) << rec.dump().toStdString();
        EXPECT_TRUE(errors.first().startsWith(QLatin1String(c.error))) << errors.first().toStdString();
        EXPECT_EQ(Read(Local("old")), QByteArray(2000000, 'o'));
        EXPECT_EQ(LocalNames(), QStringList {QStringLiteral("old")}) << "no temporary file left";
        // Unlike the time-outs above, these failures leave the session connected.
        EXPECT_TRUE(ftp.Connected());
    }
}

TEST_P(HostileTransferTest, CompleteOverwriteReplacesTheFileAndKeepsItsAccessBits)
{
    // The 7-byte "new one" replaces 2000 bytes.
    server.setDataAction("RETR", DataAction {"150 Sending (7 bytes).\r\n", "new one"});
    Write(Local("old"), QByteArray(2000, 'o'));
    // The replacement must carry the 0640 mode of the file it replaces. st_mode & 0777 below keeps
    // only the permission bits for the comparison.
    ASSERT_EQ(::chmod(QFile::encodeName(Local("old")).constData(), 0640), 0);
    rec.answers[needResumeDecision] = {QStringLiteral("Overwrite")};
    ftp.DownloadFile("f", Local("old"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(Read(Local("old")), QByteArray("new one"));
    EXPECT_EQ(LocalNames(), QStringList {QStringLiteral("old")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Local("old")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

}

// "notes.txt -> ~/.ssh/authorized_keys" planted in the target folder: no
// answer makes the download write through it, and nothing is asked.
TEST_P(HostileTransferTest, APlantedLinkIsNeverWrittenThrough)
{
    const QString target = Local("keys");
    Write(target, "the user's keys");
    // notes.txt points at an existing file. dangling points at a name that does not exist yet, so
    // writing through it would create that file.
    ASSERT_TRUE(QFile::link(target, Local("notes.txt")));
    ASSERT_TRUE(QFile::link(Local("nowhere-yet"), Local("dangling")));
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "server bytes"});
    // Three answers times two links makes six downloads. Each must fail before any question is
    // asked and must leave the link itself in place.
    for (const char *answer : {"Overwrite", "Resume", ""}) {
        for (const char *name : {"notes.txt", "dangling"}) {
            SCOPED_TRACE(std::string(answer) + " " + name);
            rec.lines.clear();
            rec.needs.clear();
            rec.answers[needResumeDecision] = {QString::fromLatin1(answer)};
            ftp.DownloadFile("f", Local(name));
            // Waits until the failed attempt is over before the next round starts.
            ftp.WaitUntilIdle();
            EXPECT_FALSE(ftp.TransferOK());
            const QStringList errors = ErrorLines();
            ASSERT_EQ(errors.size(), 1) << rec.dump().toStdString();
            EXPECT_TRUE(errors.first().startsWith(QStringLiteral("error errorLocalFile Cannot open local file ")))
                << errors.first().toStdString();
            EXPECT_TRUE(QFileInfo(Local(name)).isSymLink());
            EXPECT_TRUE(rec.needs.isEmpty()) << rec.needs.join(QLatin1Char(' ')).toStdString();
        }
    }
    EXPECT_EQ(Read(target), QByteArray("the user's keys"));
    // The dangling link's target was never created.
    EXPECT_FALSE(QFileInfo::exists(Local("nowhere-yet")));
    EXPECT_FALSE(Sent().contains("RETR")) << "nothing is fetched for a target that cannot be written";
    EXPECT_TRUE(ftp.Connected());
}

// A partial file with a second name (a hard link made by whoever may write
// in the folder) is not appended to: that would change the other name's
// bytes too. The whole file is fetched and takes this name only.
TEST_P(HostileTransferTest, ResumeNeverAppendsThroughAHardLink)
{
    Write(Local("partial"), "server");
    // link gives the file a second name, "other", that shares its bytes. The test means nothing
    // without it, hence the ASSERT.
    ASSERT_TRUE(::link(QFile::encodeName(Local("partial")).constData(),
                       QFile::encodeName(Local("other")).constData())
                == 0);
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "server bytes"});
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("f", Local("partial"));
    ftp.WaitUntilIdle();
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(Read(Local("partial")), QByteArray("server bytes"));
    // "other" still holds the six old bytes. So the fetched bytes went into a different file,
    // which now carries the name "partial".
    EXPECT_EQ(Read(Local("other")), QByteArray("server"));
    EXPECT_FALSE(Sent().contains("REST")) << Sent().constData();
    EXPECT_TRUE(rec.has(QStringLiteral("info infoNote The local file %1 has other hard links: it is not appended "
                                       "to, the whole file is fetched and takes its name")
                            .arg(QDir::toNativeSeparators(Local("partial")))))
        << rec.dump().toStdString();
}

// ---- Listing lines ----

TEST_P(HostileTransferTest, OverlongListingLineIsSkipped)
{
    // Worked count: one valid line, then a 1048576-byte line of x, well over the 65536 limit, then
    // the five FiveLines entries. That gives 1 + 5 = 6 files and one error.
    server.setDataAction("LIST", DataAction {"150 Listing.\r\n", "-rw-r--r-- 1 u g 1 Jan 01 2020 before\r\n"
                                                                     + QByteArray(1 << 20, 'x') + "\r\n" + FiveLines()});
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("ListingDone")) << rec.dump().toStdString();
    EXPECT_EQ(ftp.FileList().Count(), 6);
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorCommandFailed Listing line too long (more than 65536 bytes): skipped")});
    EXPECT_TRUE(ftp.Connected());
}

// ---- Data peers ----

TEST_P(HostileTransferTest, DataCallerFromAnotherAddressIsRefused)
{
    // GetParam() true is passive mode, where no foreign data call can reach the client.
    if (GetParam())
        GTEST_SKIP() << "active mode only: in passive mode the client makes the data connection";
    DataAction action {"150 Sending.\r\n", "from the server"};
    // The server also places a data call from 127.0.0.2. The transfer must still deliver the
    // server's bytes, and the engine must close the other caller.
    action.foreignAddress = "127.0.0.2";
    server.setDataAction("RETR", action);
    ftp.DownloadFile("f", Local("f"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(Read(Local("f")), QByteArray("from the server"));
    EXPECT_TRUE(waitUntil([&] { return server.foreignCallerClosed(); }));
}

// ---- Abort ----

TEST_P(HostileTransferTest, AbortedListingAndUploadSendAborAndLeaveTheLineClean)
{
    server.setDataAction("LIST", DataAction {"150 Listing.\r\n", FiveLines(), "", false, true});
    // Abort fires once the first listing line has arrived, while the stalled listing still holds
    // its data connection.
    AbortWhen([&] { return rec.count(infoListingLine) > 0; });
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("Aborted")) << rec.dump().toStdString();
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();

    const QString path = Local("big");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The 64 MiB sparse source again, so the upload is still running when Abort fires.
        ASSERT_TRUE(f.resize(64 << 20));
    }
    server.setDataAction("STOR", DataAction {"150 Ok to send.\r\n", "", "226 Done.\r\n", true});
    AbortWhen([&] { return ftp.BytesTransferred() > 0; });
    ftp.UploadFile(path, "big");
    // Two Aborted events: one from the listing and one from this upload.
    ASSERT_TRUE(waitUntil([&] { return rec.countEvent("Aborted") == 2 && !ftp.Busy(); })) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();

    server.setReply("CWD", "250 \"/next\"\r\n");
    ftp.ChangeDirectory("/next");
    ASSERT_TRUE(WaitIdleAfter("DirectoryChanged"));
    EXPECT_TRUE(ftp.ChangeDirOK());
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/next"));
    const QByteArray sent = Sent();
    // After the aborted LIST, the bytes sent ahead of ABOR and the ABOR itself are followed
    // directly by the upload's TYPE I. On failure the hex dump shows the non-printing bytes.
    EXPECT_TRUE(sent.contains("LIST\r\n\xff\xf4\xff\xf2" "ABOR\r\nTYPE I\r\n")) << sent.toHex().constData();
    EXPECT_TRUE(sent.contains("STOR big\r\n\xff\xf4\xff\xf2" "ABOR\r\n")) << sent.toHex().constData();
    // The session's last ABOR is followed directly by the CWD, so no stray command went out in
    // between.
    EXPECT_TRUE(sent.endsWith("ABOR\r\nCWD /next\r\n")) << sent.toHex().constData();
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
}

// Stopped while the transfer is being prepared: the data command never goes
// out, so no remote file is created and no download runs on.
TEST_P(HostileTransferTest, AbortBeforeTheDataCommandSendsNone)
{
    // SIZE 100 together with an existing local "old" makes the engine ask a question before RETR.
    // The test aborts inside that window.
    server.setReply("SIZE", "213 100\r\n");
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "data"});
    Write(Local("old"), "old");
    // The user stops while the question is on the screen, then answers it.
    ftp.OnFtpNeedInfo = [&](QObject *, TMFtpInfoNeeded, QString &value) {
        ftp.Abort();
        value = QStringLiteral("Overwrite");
    };
    ftp.DownloadFile("f", Local("old"));
    EXPECT_TRUE(rec.hasEvent("Aborted"));
    EXPECT_FALSE(Sent().contains("RETR")) << Sent().constData();
    EXPECT_EQ(Read(Local("old")), QByteArray("old"));
    EXPECT_EQ(LocalNames(), QStringList {QStringLiteral("old")});

    rec.lines.clear();
    Write(Local("up"), "up");
    ftp.UploadFile(Local("up"), "up");
    ftp.Abort(); // while TYPE is under way
    ASSERT_TRUE(WaitIdleAfter("Aborted")) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_FALSE(Sent().contains("STOR")) << Sent().constData();
    EXPECT_FALSE(Sent().contains("\xff")) << "nothing to interrupt";

    // Stopped after REST has been taken: the offset is set back.
    rec.lines.clear();
    ftp.OnFtpNeedInfo = [&](QObject *, TMFtpInfoNeeded, QString &value) { value = QStringLiteral("Resume"); };
    // Re-attaching makes ftp.OnFtpInfo the recorder's handler again. The wrapper below captures it
    // as `record` and calls it first, so reports are still recorded.
    rec.attach(ftp);
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    const qsizetype before = Sent().size();
    ftp.OnFtpInfo = [&, record = ftp.OnFtpInfo](QObject *sender, FtpInfo info, const QString &text) {
        record(sender, info, text);
        // Aborts only when a REST with a nonzero offset is reported. "REST 0" is exempt, so the
        // engine's own reset does not set off another Abort.
        if (info == infoCommand && text.startsWith(QLatin1String("REST ")) && text != QLatin1String("REST 0"))
            ftp.Abort();
    };
    ftp.DownloadFile("f", Local("old"));
    EXPECT_TRUE(rec.hasEvent("Aborted"));
    // "old" is 3 bytes, so resuming sends REST 3. After the abort, REST 0 puts the server's offset
    // back and is the last command sent.
    EXPECT_TRUE(Sent().mid(before).endsWith("REST 3\r\nREST 0\r\n")) << Sent().mid(before).constData();
    EXPECT_EQ(Read(Local("old")), QByteArray("old"));

    server.setReply("CWD", "250 \"/next\"\r\n");
    ftp.ChangeDirectory("/next");
    ASSERT_TRUE(WaitIdleAfter("DirectoryChanged"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/next"));
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
}

TEST_P(HostileTransferTest, ResumedUploadOntoALargerRemoteFileIsRefused)
{
    // Worked case: the remote file has 1000 bytes and the local one has 10, so there is nothing to
    // resume. The engine refuses before it sends STOR.
    server.setReply("SIZE", "213 1000\r\n");
    Write(Local("small"), "0123456789");
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.SetAsynchronous(false);
    ftp.UploadFile(Local("small"), "big");
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorResumeFailed Failed to resume uploading file: the remote file is "
                                          "larger (1000 bytes) than the local one (10 bytes)")});
    EXPECT_FALSE(Sent().contains("STOR")) << Sent().constData();
}

// ---- Texts ----

TEST_P(HostileTransferTest, FailuresCarryTheirReasons)
{
    // The parent folders do not exist, so opening the file fails, and the error carries the
    // system's reason text.
    ftp.DownloadFile("f", Local("no/such/folder/f"));
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorLocalFile Cannot open local file %1: No such file or directory")
                               .arg(Local("no/such/folder/f"))});

    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }));
    rec.lines.clear();
    ftp.SetAsynchronous(false);
    // An empty local name is rejected before any command is sent.
    ftp.UploadFile(QString(), "x");
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorLocalFile No local file name")});

    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }));
    rec.lines.clear();
    // A 426 sent as the RETR reply itself, with no data connection at all, still leaves the
    // session connected.
    server.setReply("RETR", "426 Connection closed; transfer aborted.\r\n");
    ftp.DownloadFile("f", Local("f"));
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorDataConnection 426 Connection closed; transfer aborted.")});
    EXPECT_TRUE(ftp.Connected());

    // Only passive mode goes on from here, because there the client connects to the address that
    // PASV gives.
    if (!GetParam())
        return;
    // A passive address where nobody listens.
    quint16 closedPort = 0;
    {
        // Listening on port 0 takes a free port. The probe closes at the end of the block and
        // leaves that port with nobody listening.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    rec.lines.clear();
    // PASV gives the port as two numbers, high byte first. For example, port 40000 is sent as
    // 156,64, since 156 * 256 + 64 = 40000.
    server.setReply("PASV", "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(closedPort / 256) + ","
                                + QByteArray::number(closedPort % 256) + ").\r\n");
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("Quit"));
    EXPECT_EQ(ErrorLines(), QStringList {QStringLiteral("error errorDataConnection Data connection failed: Connection Refused")});
    // Clears the PASV override, so the next session gets the server's normal passive replies.
    server.setReplies("PASV", {});
    ExpectUsableAgain();
}

} // namespace
