// Servers that lie, round two, in passive and active mode: a REST answered
// 350 and then ignored, uploads the server did not keep whole, listed names
// that are paths, replies read too strictly or too loosely, and failures
// whose error line must give the real reason.

#include "ScriptedSessionTest.h"

#include "engine/FtpCache.h"
#include "support/ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace enginetest;
using testsupport::DataAction;
using testsupport::ScriptedFtpServer;
using testsupport::waitUntil;

namespace {

// "%" marks a zero byte.
QByteArray WithZeroBytes(const char *text)
{
    // A C string literal ends at its first zero byte, so the '%' marks are swapped for zero bytes
    // only after the QByteArray is built; "nul%in" becomes the seven bytes "nul", 0, "in", which
    // the listing note later shows as "nul\0in".
    return QByteArray(text).replace('%', '\0');
}

// The FEAT reply offers MLST facts, SIZE and REST STREAM, so in every test below the client may
// check sizes with SIZE and resume with REST.
const QByteArray Features = "211-Features:\r\n MLST type*;size*;modify*;\r\n SIZE\r\n REST STREAM\r\n211 End\r\n";

// Fixture run once per mode: GetParam() is true in passive mode (the PASV test skips when it is
// false) and false in active mode, where PORT takes PASV's place.
class LyingServerTest : public enginetest::ScriptedSessionTest
{
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        // The FEAT reply must be scripted before LogIn, since the login is where it is asked for.
        server.setReply("FEAT", Features);
        // The checks that follow DownloadFile, UploadFile and ChangeDirectory read TransferOK and
        // ChangeDirOK at once, with no wait. List() is still followed by WaitIdleAfter.
        ftp.SetAsynchronous(false);
        LogIn();
    }

    QString CacheFile(ftpcache::Kind kind) const
    {
        // Path of the cache file of the given kind for this server's port, user "user" and the
        // root folder "/", the folder the listing test lists, so its content shows which names
        // reached the cache.
        return QString::fromLocal8Bit(
            ftpcache::CacheFilePath(cache.path(), QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"), "/",
                                    kind));
    }
};

// Runs every TEST_P below twice, with true and false, and PassiveOrActive names the two runs.
INSTANTIATE_TEST_SUITE_P(Modes, LyingServerTest, ::testing::Values(true, false), enginetest::PassiveOrActive);

// ---- A REST taken and ignored ----

TEST_P(LyingServerTest, ResumedDownloadMustEndAtTheAnnouncedSize)
{
    // 100000 bytes, matching the "213 100000" SIZE reply, so the announced size and the real size
    // agree.
    const QByteArray whole = testsupport::randomBytes(100000, 24);
    server.setReply("SIZE", "213 100000\r\n");
    // Each resume question is answered "Resume", so an existing local part leads to a REST at its
    // length.
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};

    // A server that honours REST sends the rest.
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", whole.mid(30000)});
    // 30000 bytes on disk plus the 70000 sent after REST 30000 add up to the announced 100000.
    Write(Local("good"), whole.left(30000));
    ftp.DownloadFile("good", Local("good"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_TRUE(Read(Local("good")) == whole);

    // One that answers "350" and sends the whole file from its first byte.
    ClearRecord();
    // This server ignores the REST: it sends all 100000 bytes, and 30000 + 100000 would pass the
    // announced size by 30000.
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", whole});
    Write(Local("f"), whole.left(30000));
    qsizetype before = Sent().size();
    ftp.DownloadFile("f", Local("f"));
    // Proves the client did ask to resume: REST 30000 goes out right before RETR f.
    EXPECT_TRUE(Sent().mid(before).contains("REST 30000\r\nRETR f\r\n")) << Sent().mid(before).constData();
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral(
                  "error errorDataConnection Transfer failed: the server sent more than the 70000 bytes left after "
                  "byte 30000 of 100000 (it does not resume where REST asked); the local file is back at its 30000 "
                  "bytes, and the next attempt fetches the whole file")});
    // The failed attempt must cut the local file back to its 30000 bytes, not leave the extra
    // bytes appended.
    EXPECT_TRUE(Read(Local("f")) == whole.left(30000)) << Read(Local("f")).size();
    // A data-side failure ends this transfer only; the control session stays logged in for the
    // next attempt.
    EXPECT_TRUE(ftp.Connected());

    // The next attempt starts at 0 beside the old part, which stays until
    // the whole file is in.
    ClearRecord();
    before = Sent().size();
    // The same RETR script now serves all 100000 bytes, and since no REST is sent they land from
    // byte 0.
    ftp.DownloadFile("f", Local("f"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_FALSE(Sent().mid(before).contains("REST")) << Sent().mid(before).constData();
    EXPECT_TRUE(Read(Local("f")) == whole) << Read(Local("f")).size();
    // Only "f" and "good" remain, so no leftover file sits beside "f" once the whole file is in.
    EXPECT_EQ(LocalNames(), (QStringList {QStringLiteral("f"), QStringLiteral("good")}));
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
}

// ---- Uploads the server did not keep whole ----

TEST_P(LyingServerTest, UploadIsCheckedWithSizeAndLogsIt)
{
    const QByteArray bytes = testsupport::randomBytes(5000, 5);
    Write(Local("up"), bytes);
    // The data is taken and "226" follows; server.uploaded() is later checked to hold every local
    // byte, so any failure comes from the SIZE check alone.
    DataAction take {"150 Ok to send.\r\n", "", "226 Done.\r\n", true};
    server.setDataAction("STOR", take);
    const struct {
        const char *name;
        QByteArray sizeAfter;
        bool ok;
        QString error;
    } cases[] = {
        {"all there", "213 5000\r\n", true, {}},
        {"a fifth kept", "213 1000\r\n", false,
         QStringLiteral("error errorDataConnection Transfer incomplete: the server has 1000 bytes of the file, the local "
                        "file has 5000")},
        {"cannot tell", "550 Could not get file size.\r\n", true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecord();
        // The first SIZE (550) runs before the upload and finds no remote file, so there is
        // nothing to resume. The second is the check after STOR: 5000 passes, 1000 fails, and a
        // 550 there cannot tell and is let pass.
        server.setReplies("SIZE", {{"550 No such file.\r\n"}, {c.sizeAfter}});
        const qsizetype before = Sent().size();
        ftp.UploadFile(Local("up"), "up");
        EXPECT_EQ(ftp.TransferOK(), c.ok) << rec.dump().toStdString();
        EXPECT_TRUE(server.uploaded() == bytes);
        // The size check is the last command and comes straight after STOR, with nothing in
        // between.
        EXPECT_TRUE(Sent().mid(before).endsWith("STOR up\r\nSIZE up\r\n")) << Sent().mid(before).constData();
        EXPECT_EQ(ErrorLines(), c.error.isEmpty() ? QStringList() : QStringList {c.error});
        // Both SIZE commands are in the log.
        EXPECT_EQ(rec.count(QStringLiteral("info infoCommand SIZE up")), 2) << rec.dump().toStdString();
    }
}

// The server takes the first part, hangs up on the rest and says "226".
// However far the sending got when it hung up (all of a small file may
// already sit in the sockets' buffers), the upload fails with a reason.
TEST_P(LyingServerTest, UploadCutShortBehindA226IsAFailureWithItsReason)
{
    const struct {
        qint64 size;
        qint64 taken;
    } cases[] = {{4 << 20, 1 << 20}, {256 << 10, 64 << 10}, {64 << 10, 16 << 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        ClearRecord();
        const QString path = Local("big");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // resize on an empty file fills it with c.size zero bytes.
            ASSERT_TRUE(f.resize(c.size));
        }
        DataAction cut {"150 Ok to send.\r\n", "", "226 Transfer complete.\r\n", true};
        // The server reads c.taken bytes, hangs up on the rest, yet still answers "226", and the
        // second SIZE reports just those c.taken bytes.
        cut.readLimit = c.taken;
        server.setDataAction("STOR", cut);
        server.setReplies("SIZE", {{"550 No such file.\r\n"}, {"213 " + QByteArray::number(c.taken) + "\r\n"}});
        // An earlier case may have ended the session, so each case logs in again if needed.
        if (!ftp.Connected())
            LogIn();
        ftp.UploadFile(path, "big");
        EXPECT_FALSE(ftp.Busy());
        EXPECT_FALSE(ftp.TransferOK()) << rec.dump().toStdString();
        const QStringList errors = ErrorLines();
        ASSERT_EQ(errors.size(), 1) << rec.dump().toStdString();
        EXPECT_TRUE(errors.first().startsWith(QLatin1String("error errorDataConnection "))) << errors.first().toStdString();
        // More than ten characters must follow the prefix, so the line carries a reason and not a
        // bare error kind.
        EXPECT_GT(errors.first().size(), QStringLiteral("error errorDataConnection ").size() + 10);
        if (!ftp.Connected()) { // a broken data connection ends the session
            // The next case must not start until the session has quit and gone idle.
            ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("Quit") && !ftp.Busy(); }));
        }
    }
}

// A resumed upload: SIZE before REST is logged like every other command.
TEST_P(LyingServerTest, ResumedUploadLogsItsSize)
{
    const QByteArray bytes = testsupport::randomBytes(5000, 9);
    Write(Local("up"), bytes);
    server.setDataAction("STOR", DataAction {"150 Ok to send.\r\n", "", "226 Done.\r\n", true});
    // 2000 before the upload makes a resume at 2000; 5000 after it confirms the whole file.
    server.setReplies("SIZE", {{"213 2000\r\n"}, {"213 5000\r\n"}});
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.UploadFile(Local("up"), "up");
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    // Only bytes 2000 to 4999 are sent, so the server holds just the part after REST.
    EXPECT_TRUE(server.uploaded() == bytes.mid(2000));
    // Keeps only the SIZE, REST and STOR log lines, so their order can be checked whole.
    const QStringList commands = rec.lines.filter(QRegularExpression(QStringLiteral("^info infoCommand (SIZE|REST|STOR)")));
    EXPECT_EQ(commands, (QStringList {QStringLiteral("info infoCommand SIZE up"), QStringLiteral("info infoCommand REST 2000"),
                                      QStringLiteral("info infoCommand STOR up"), QStringLiteral("info infoCommand SIZE up")}));
}

// ---- Names that are paths ----

TEST_P(LyingServerTest, ListedNamesThatArePathsAreLeftOutWithOneLogLine)
{
    // Five names are counted: the file "..", "../escape.txt", "a/b", "/etc/passwd" and "nul\0in".
    // The "." and ".." folder entries, and MLSD's "type=dir; .", are dropped without appearing in
    // the note.
    const QString note = QStringLiteral(
        "info infoNote Listing: 5 entries left out, their names are paths or cannot be sent back as listed: \"..\", "
        "\"../escape.txt\", \"a/b\", \"/etc/passwd\", \"nul\\0in\"");
    const struct {
        const char *name;
        bool mlsd;
        QByteArray data;
    } cases[] = {
        {"LIST", false,
         WithZeroBytes("drwxr-xr-x 2 u g 4096 Jan 01  2020 .\r\n"
                    "drwxr-xr-x 2 u g 4096 Jan 01  2020 ..\r\n"
                    "-rw-r--r-- 1 u g    5 Jan 01  2020 ..\r\n"
                    "-rw-r--r-- 1 u g    5 Jan 01  2020 ../escape.txt\r\n"
                    "drwxr-xr-x 2 u g 4096 Jan 01  2020 a/b\r\n"
                    "-rw-r--r-- 1 u g    5 Jan 01  2020 /etc/passwd\r\n"
                    "-rw-r--r-- 1 u g    5 Jan 01  2020 nul%in\r\n"
                    "-rw-r--r-- 1 u g    5 Jan 01  2020 kept.txt\r\n"
                    "lrwxrwxrwx 1 u g    4 Jan 01  2020 link -> /srv\r\n"
                    "drwxr-xr-x 2 u g 4096 Jan 01  2020 kept\r\n")},
        {"MLSD", true,
         WithZeroBytes("type=cdir;modify=20200101000000; .\r\n"
                    "type=pdir;modify=20200101000000; ..\r\n"
                    "type=dir; .\r\n"
                    "type=file;size=5; ..\r\n"
                    "type=file;size=5; ../escape.txt\r\n"
                    "type=dir; a/b\r\n"
                    "type=file;size=5; /etc/passwd\r\n"
                    "type=file;size=5; nul%in\r\n"
                    "type=file;size=5; kept.txt\r\n"
                    "type=OS.unix=slink:/srv; link\r\n"
                    "type=dir; kept\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecord();
        // Emptying the cache first means the cache file holds only this case's listing.
        ftp.EmptyCache();
        ftp.SetMachineListing(c.mlsd);
        server.setDataAction(c.mlsd ? "MLSD" : "LIST", DataAction {"150 Listing.\r\n", c.data});
        ftp.List();
        ASSERT_TRUE(WaitIdleAfter("ListingDone")) << rec.dump().toStdString();
        EXPECT_TRUE(Sent().endsWith(c.mlsd ? "MLSD\r\n" : "LIST\r\n"));
        ASSERT_EQ(ftp.FileList().Count(), 1) << rec.dump().toStdString();
        EXPECT_EQ(ftp.FileList().FileName(0), QByteArrayView("kept.txt"));
        ASSERT_EQ(ftp.FolderList().Count(), 2);
        // The link sorts with the folders, ahead of "kept" in listed order.
        EXPECT_EQ(ftp.FolderList().FileName(0), QByteArrayView("link"));
        EXPECT_EQ(ftp.FolderList().FileName(1), QByteArrayView("kept"));
        // Exactly one note per listing, however many names are left out.
        EXPECT_EQ(rec.count(infoNote), 1) << rec.dump().toStdString();
        EXPECT_TRUE(rec.has(note)) << rec.dump().toStdString();
        EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
        // The names that went into the cache are the kept ones.
        EXPECT_TRUE(Read(CacheFile(ftpcache::Files)).contains("kept.txt"));
        EXPECT_FALSE(Read(CacheFile(ftpcache::Files)).contains("passwd"));
    }
}

// A link that names no target is shown as a link with nothing after its
// arrow, not as a folder; one that does shows its target.
TEST_P(LyingServerTest, MachineListedLinksShowTheirTargetOrNothing)
{
    // Only "data" names a target. "symlink" gives none, and "slink:" gives an empty one.
    server.setDataAction("MLSD", DataAction {"150 Listing.\r\n", "type=OS.unix=slink:/srv/data; data\r\n"
                                                                "type=OS.unix=symlink; nowhere\r\n"
                                                                "type=OS.unix=slink:; empty\r\n"});
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("ListingDone")) << rec.dump().toStdString();
    // Just the link with a target counts as a folder; the two with no target land among the files.
    ASSERT_EQ(ftp.FolderList().Count(), 1);
    EXPECT_EQ(ftp.FolderList().FileName(0), QByteArrayView("data"));
    EXPECT_EQ(ftp.FolderList().Field(fiLinkTo, 0), QByteArrayView("-> /srv/data"));
    ASSERT_EQ(ftp.FileList().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ftp.FileList().Field(fiLinkTo, i), QByteArrayView("->")) << ftp.FileList().FileName(i).toByteArray().constData();
}

// ---- Replies read too strictly or too loosely ----

TEST_P(LyingServerTest, PassiveRepliesWithoutParenthesesAreScanned)
{
    // PASV replies only occur in passive mode.
    if (!GetParam())
        GTEST_SKIP() << "PASV is passive mode's";
    server.setDataAction("LIST", DataAction {"150 Listing.\r\n", "-rw-r--r-- 1 u g 5 Jan 01  2020 f\r\n"});
    // The server fills %1 with the address numbers: bare, after "=", in parentheses followed by a
    // period, or followed by more words. The client must find them in each form.
    for (const char *format : {"227 Entering Passive Mode %1\r\n", "227 =%1\r\n", "227 Entering Passive Mode (%1).\r\n",
                               "227 Entering passive mode %1. Have fun\r\n"}) {
        SCOPED_TRACE(format);
        ClearRecord();
        server.setPassiveReplyFormat(format);
        ftp.List();
        ASSERT_TRUE(WaitIdleAfter("ListingDone")) << rec.dump().toStdString();
        EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
        EXPECT_EQ(ftp.FileList().Count(), 1);
    }
}

TEST_P(LyingServerTest, LinesThatAreNoRepliesAreNoSuccess)
{
    const struct {
        QByteArray reply;
        bool ok;
        QString error;
    } cases[] = {
        {"250 Directory changed.\r\n", true, {}},
        {"250\r\n", true, {}},
        {"2ZZ Directory changed.\r\n", false, QStringLiteral("error errorAccessDenied 2ZZ Directory changed.")},
        {"2500 Directory changed.\r\n", false, QStringLiteral("error errorAccessDenied 2500 Directory changed.")},
        {"7000 Directory changed.\r\n", false, QStringLiteral("error errorAccessDenied 7000 Directory changed.")},
        {"25 Directory changed.\r\n", false, QStringLiteral("error errorAccessDenied 25 Directory changed.")},
        {"250Directory changed.\r\n", false, QStringLiteral("error errorAccessDenied 250Directory changed.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply.constData());
        ClearRecord();
        server.setReply("CWD", c.reply);
        server.setReply("PWD", "257 \"/pub\"\r\n");
        ftp.ChangeDirectory("/pub");
        EXPECT_EQ(ftp.ChangeDirOK(), c.ok);
        EXPECT_EQ(ErrorLines(), c.error.isEmpty() ? QStringList() : QStringList {c.error});
        // A malformed reply fails the command, but the session stays open.
        EXPECT_TRUE(ftp.Connected());
    }
}

// ---- Error lines that tell the real reason ----

TEST_P(LyingServerTest, FailuresCarryTheServersReply)
{
    const QByteArray bytes = testsupport::randomBytes(5000, 3);
    Write(Local("up"), bytes);
    // The data goes through, but the final "552" reply must be the reason given, not a generic
    // data error.
    server.setDataAction("STOR", DataAction {"150 Ok to send.\r\n", "", "552 Disk full.\r\n", true});
    ftp.UploadFile(Local("up"), "up");
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(), QStringList {QStringLiteral("error errorAccessDenied 552 Disk full.")});

    ClearRecord();
    // Refusing the data-connection setup (PASV in passive mode, PORT in active mode) must give
    // that refusal's own words.
    server.setReply(GetParam() ? "PASV" : "PORT", "500 Not now.\r\n");
    ftp.DownloadFile("f", Local("f"));
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(), QStringList {QStringLiteral("error errorCommandFailed 500 Not now.")});
    // An empty reply list takes the refusal away again, so the later downloads can open their data
    // connections.
    server.setReplies(GetParam() ? "PASV" : "PORT", {});

    if (GetParam()) {
        ClearRecord();
        // 300 cannot be one byte of a port, so the reply is unreadable and the error line quotes
        // it whole.
        server.setReply("PASV", "227 Entering Passive Mode (127,0,0,1,300,2).\r\n");
        ftp.DownloadFile("f", Local("f"));
        EXPECT_EQ(ErrorLines(), QStringList {QStringLiteral(
                                    "error errorCommandFailed Unreadable PASV reply: 227 Entering Passive Mode "
                                    "(127,0,0,1,300,2).")});
        server.setReplies("PASV", {});
    }

    // The server gives up under a download and hangs up.
    ClearRecord();
    DataAction gone {"150 Sending.\r\n", QByteArray(1000, 'd'), "421 Timeout: closing control connection.\r\n"};
    // After 1000 bytes the server sends "421" and hangs up; the error must be that reply, and the
    // session then quits.
    gone.hangUpAfterData = true;
    server.setDataAction("RETR", gone);
    ftp.DownloadFile("f", Local("f"));
    EXPECT_FALSE(ftp.TransferOK());
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("Quit") && !ftp.Busy(); })) << rec.dump().toStdString();
    EXPECT_EQ(ErrorLines(),
              QStringList {QStringLiteral("error errorAccessDenied 421 Timeout: closing control connection.")});
}

// EPRT is used in IPv6 sessions; the refusal is the server's own words.
TEST(LyingServerIPv6Test, RefusedEprtGivesTheServersReply)
{
    // Skipped where the machine has no IPv6 loopback to listen on.
    if (!ScriptedFtpServer::ipv6LoopbackAvailable())
        GTEST_SKIP() << "no IPv6 loopback";
    // This test uses no fixture, so it builds its own application, server, client, recorder and
    // cache folder.
    testsupport::CoreApplicationGuard app;
    ScriptedFtpServer server(ScriptedFtpServer::Loopback::IPv6);
    server.scriptStandardSession();
    server.setReply("TYPE", "200 Type set.\r\n");
    server.setReply("EPRT", "522 Network protocol not supported, use (1)\r\n");
    server.setDataAction("LIST", DataAction {"150 Listing.\r\n", "-rw-r--r-- 1 u g 5 Jan 01  2020 f\r\n"});
    TMFtp ftp;
    Recorder rec;
    SetUpForTest(ftp, server.port());
    // Connecting to "::1" makes the session IPv6, so active data setup goes through EPRT instead
    // of PORT.
    ftp.SetServer(QStringLiteral("::1"));
    QTemporaryDir cache;
    ftp.SetCacheFolder(cache.path());
    rec.attach(ftp);
    ftp.Login();
    ASSERT_TRUE(WaitLoginOver(ftp, rec));
    ASSERT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
    // Clears the login's lines, so the error filter below sees only what the listing produced.
    rec.lines.clear();
    ftp.List();
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("ListingDone") && !ftp.Busy(); })) << rec.dump().toStdString();
    // "|2|" marks an IPv6 address in EPRT, followed by the client's own "::1".
    EXPECT_TRUE(server.received().contains("EPRT |2|::1|"));
    EXPECT_EQ(rec.lines.filter(QRegularExpression(QStringLiteral("^error "))),
              QStringList {QStringLiteral("error errorCommandFailed 522 Network protocol not supported, use (1)")});
}

} // namespace
