// Data connections, transfers and remote operations against the scripted
// server: the bytes on the wire and the engine's answers to refusals.

#include "EngineTestKit.h"

#include "engine/FtpCache.h"
#include "support/ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace enginetest;
using testsupport::DataAction;
using testsupport::ScriptedFtpServer;
using testsupport::waitUntil;

namespace {

const QByteArray TwoEntries = "drwxr-xr-x   2 u g 4096 Jan 01  2020 dir\r\n"
                              "-rw-r--r--   1 u g    5 Jan 01  2020 a b.txt\r\n";

class DataTest : public ::testing::Test, protected enginetest::LocalFiles
{
protected:
    void SetUp() override
    {
        server.scriptStandardSession();
        server.setReply("TYPE", "200 Type set.\r\n");
        server.setDataAction("LIST", DataAction {"150 Here comes the listing.\r\n", TwoEntries});
        SetUpForTest(ftp, server.port());
        ftp.SetCacheFolder(cache.path());
        ftp.SetPassive(true);
        rec.attach(ftp);
        ftp.Login();
        ASSERT_TRUE(WaitLoginOver(ftp, rec));
        ASSERT_TRUE(ftp.LoggedIn());
        loginBytes = server.received().size();
        rec.lines.clear();
        rec.infos.clear();
    }

    QByteArray Sent() const { return server.received().mid(loginBytes); }
    QString Local(const char *name) const { return local.filePath(QString::fromLatin1(name)); }
    QByteArray CacheFile(const QByteArray &directory, ftpcache::Kind kind) const
    {
        return ftpcache::CacheFilePath(cache.path(), QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("user"),
                                       directory, kind);
    }
    bool WaitEvent(const char *name, int count = 1)
    {
        return waitUntil([&] { return rec.countEvent(name) >= count && !ftp.Busy(); });
    }

    testsupport::CoreApplicationGuard app;
    ScriptedFtpServer server;
    TMFtp ftp;
    Recorder rec;
    QTemporaryDir cache;
    QTemporaryDir local;
    qsizetype loginBytes = 0;
};

TEST_F(DataTest, PassiveListingBytesAndEntries)
{
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone")) << rec.dump().toStdString();
    EXPECT_EQ(Sent(), QByteArray("TYPE A\r\nPASV\r\nLIST\r\n"));
    EXPECT_EQ(server.dataConnectionCount(), 1);
    ASSERT_EQ(ftp.FolderList().Count(), 1);
    EXPECT_EQ(ftp.FolderList().FileName(0), QByteArrayView("dir"));
    ASSERT_EQ(ftp.FileList().Count(), 1);
    EXPECT_EQ(ftp.FileList().FileName(0), QByteArrayView("a b.txt"));
    EXPECT_EQ(ftp.Operation(), opList);
    EXPECT_TRUE(rec.has(QStringLiteral("info infoDirectoryFound dir")));
    EXPECT_EQ(ftp.BytesTransferred(), TwoEntries.size());
}

TEST_F(DataTest, ActiveListingSendsTheListeningAddress)
{
    ftp.SetPassive(false);
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone")) << rec.dump().toStdString();
    const QRegularExpression expected(QStringLiteral("^TYPE A\r\nPORT 127,0,0,1,(\\d+),(\\d+)\r\nLIST\r\n$"));
    const QRegularExpressionMatch m = expected.match(QString::fromLatin1(Sent()));
    ASSERT_TRUE(m.hasMatch()) << Sent().constData();
    EXPECT_GT(m.captured(1).toInt() * 256 + m.captured(2).toInt(), 0);
    EXPECT_EQ(server.dataConnectionCount(), 1);
    EXPECT_EQ(ftp.FileList().Count(), 1);
}

TEST_F(DataTest, LineFeedsAloneAndAnUnterminatedLastLineStillGiveEntries)
{
    server.setDataAction("LIST", DataAction {"150 Listing.\r\n",
                                             "-rw-r--r-- 1 u g 1 Jan 01 2020 one\n"
                                             "-rw-r--r-- 1 u g 2 Jan 01 2020 two\n"
                                             "-rw-r--r-- 1 u g 3 Jan 01 2020 three"});
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone"));
    ASSERT_EQ(ftp.FileList().Count(), 3);
    EXPECT_EQ(ftp.FileList().FileName(2), QByteArrayView("three"));
}

TEST_F(DataTest, PasvReplyWithoutAddressIsACommandFailureNotTheEnd)
{
    server.setReply("PASV", "227 Entering Passive Mode.\r\n");
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone"));
    EXPECT_EQ(rec.errors, QList<FtpError> {errorCommandFailed});
    EXPECT_TRUE(ftp.Connected());
}

TEST_F(DataTest, TypeIsSentOncePerConnection)
{
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "12345"});
    ftp.DownloadFile("a", Local("a"));
    ftp.DownloadFile("b", Local("b"));
    EXPECT_EQ(Sent().count("TYPE I\r\n"), 1);
    EXPECT_EQ(Read(Local("b")), QByteArray("12345"));

    ftp.Disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("Quit"); }));
    rec.lines.clear();
    ftp.Login();
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("LoggedIn"); }));
    ftp.DownloadFile("c", Local("c"));
    EXPECT_EQ(Sent().count("TYPE I\r\n"), 2);
}

TEST_F(DataTest, PreliminaryReplyNamesTheSize)
{
    server.setDataAction("RETR", DataAction {"150 Opening BINARY mode data connection for f (1234 bytes).\r\n",
                                             QByteArray(1234, 'x')});
    ftp.DownloadFile("f", Local("f"));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoFileSize 1234")));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoTransferTotal 1234")));
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_TRUE(rec.hasEvent("FileReceived"));
}

TEST_F(DataTest, FewerBytesThanThePreliminaryReplyNamedIsAFailure)
{
    server.setDataAction("RETR", DataAction {"150 Opening BINARY mode data connection for f (1234 bytes).\r\n", "x"});
    ftp.DownloadFile("f", Local("f"));
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(rec.count(errorDataConnection), 1) << rec.dump().toStdString();
    EXPECT_TRUE(rec.has(QStringLiteral("error errorDataConnection Transfer incomplete: 1 of 1234 bytes received")));
}

TEST_F(DataTest, AbortSendsTelnetInterruptUrgentMarkAndAbor)
{
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", QByteArray(64 * 1024, 'x'), "", false, true});
    server.setReply("ABOR", "426 Transfer aborted.\r\n226 ABOR command successful.\r\n");
    QTimer poll;
    AbortWhen(poll, ftp, [&] { return ftp.BytesTransferred() > 0; });
    ftp.DownloadFile("big", Local("big"));
    ASSERT_TRUE(WaitEvent("Aborted")) << rec.dump().toStdString();
    EXPECT_TRUE(Sent().endsWith("RETR big\r\n\xff\xf4\xff\xf2" "ABOR\r\n")) << Sent().toHex().constData();
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_TRUE(rec.hasEvent("FileReceived"));

    ftp.ChangeDirectory("/next"); // the engine goes on working
    ASSERT_TRUE(WaitEvent("DirectoryChanged"));
    EXPECT_TRUE(ftp.ChangeDirOK());
}

TEST_F(DataTest, RefusedRetrKeepsTheLocalFile)
{
    server.setReply("RETR", "550 No such file.\r\n");
    Write(Local("keep"), "precious");
    rec.answers[needResumeDecision] = {QStringLiteral("Overwrite")};
    ftp.DownloadFile("gone", Local("keep"));
    EXPECT_EQ(rec.errors, QList<FtpError> {errorAccessDenied});
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(Read(Local("keep")), QByteArray("precious"));
}

TEST_F(DataTest, RefusedRestBeforeRetr)
{
    server.setReplies("REST", {{"550 No.\r\n"}});
    server.setReply("SIZE", "213 100\r\n");
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "rest"});
    Write(Local("part"), QByteArray(50, 'p'));
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("f", Local("part"));
    EXPECT_TRUE(Sent().endsWith("SIZE f\r\nPASV\r\nREST 50\r\n")) << Sent().constData();
    ASSERT_EQ(rec.errors, QList<FtpError> {errorResumeFailed});
    EXPECT_TRUE(rec.has(QStringLiteral("error errorResumeFailed Failed to resume downloading file")));
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(Read(Local("part")), QByteArray(50, 'p'));
}

TEST_F(DataTest, ResumedDownloadAppends)
{
    server.setReply("SIZE", "213 10\r\n");
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "56789"});
    Write(Local("part"), "01234");
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("f", Local("part"));
    EXPECT_TRUE(Sent().endsWith("REST 5\r\nRETR f\r\n"));
    EXPECT_EQ(Read(Local("part")), QByteArray("0123456789"));
    EXPECT_EQ(ftp.BytesTransferred(), 10);
    EXPECT_TRUE(ftp.TransferOK());
}

TEST_F(DataTest, CompleteLocalFileHasNothingToDo)
{
    server.setReply("SIZE", "213 5\r\n");
    Write(Local("done"), "12345");
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("f", Local("done"));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoNothingToDo I am afraid I have nothing to do")));
    EXPECT_FALSE(Sent().contains("PASV"));
    EXPECT_TRUE(ftp.TransferOK());
}

TEST_F(DataTest, WithoutSizeAResumeStillFetchesTheRest)
{
    // SIZE is unscripted: "502 Command not implemented."
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", "def"});
    Write(Local("part"), "abc");
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("f", Local("part"));
    EXPECT_TRUE(Sent().endsWith("REST 3\r\nRETR f\r\n")) << Sent().constData();
    EXPECT_EQ(Read(Local("part")), QByteArray("abcdef"));
    ftp.DownloadFile("g", Local("part"));
    EXPECT_EQ(Sent().count("SIZE"), 1) << "no SIZE again in this connection";
}

TEST_F(DataTest, SkippedDownloadSendsNothing)
{
    Write(Local("x"), "x");
    rec.answers[needResumeDecision] = {QStringLiteral("Skip")};
    ftp.DownloadFile("f", Local("x"));
    EXPECT_EQ(Sent(), QByteArray("TYPE I\r\n"));
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_FALSE(ftp.Busy());
}

TEST_F(DataTest, RefusedStorAndUploadBytes)
{
    Write(Local("up"), "upload me");
    server.setReply("STOR", "553 Not allowed.\r\n");
    ftp.SetAsynchronous(false);
    ftp.UploadFile(Local("up"), "up");
    EXPECT_EQ(rec.errors, QList<FtpError> {errorAccessDenied});
    EXPECT_FALSE(ftp.TransferOK());

    server.setReplies("STOR", {});
    server.setDataAction("STOR", DataAction {"150 Ok to send.\r\n", "", "226 Done.\r\n", true});
    rec.errors.clear();
    ftp.UploadFile(Local("up"), "up");
    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }));
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString() << Sent().constData();
    EXPECT_EQ(server.uploaded(), QByteArray("upload me"));
    EXPECT_TRUE(ftp.TransferOK());
}

TEST_F(DataTest, UploadOfAFileThatShrinksEndsWithAnError)
{
    const QString path = Local("shrinking");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(64 << 20)); // sparse
    }
    server.setDataAction("STOR", DataAction {"150 Ok to send.\r\n", "", "226 Done.\r\n", true});
    bool shrunk = false;
    rec.attach(ftp);
    const TMFtpInfoEvent record = ftp.OnFtpInfo;
    ftp.OnFtpInfo = [&](QObject *sender, FtpInfo info, const QString &text) {
        record(sender, info, text);
        if (info == infoUploadProgress && !shrunk) {
            shrunk = true;
            QFile::resize(path, 1000);
        }
    };
    ftp.UploadFile(path, "s");
    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }, 20000));
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(rec.count(errorLocalRead), 1) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.TransferOK());
}

TEST_F(DataTest, FailedLocalWriteIsNeverASuccess)
{
    server.setDataAction("RETR", DataAction {"150 Sending.\r\n", QByteArray(1 << 20, 'z'), "426 Connection closed.\r\n"});
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024; // "File too large", as a full disk would refuse
    ::setrlimit(RLIMIT_FSIZE, &small);
    ftp.DownloadFile("f", Local("full"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rec.errors, QList<FtpError> {errorLocalWrite}) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_TRUE(rec.hasEvent("FileReceived"));
    EXPECT_TRUE(ftp.Connected());
}

TEST_F(DataTest, RenameOntoAnExistingNameAsksFirst)
{
    server.setReply("SIZE", "213 3\r\n");
    server.setReply("RNFR", "350 Ready.\r\n");
    server.setReply("RNTO", "250 Renamed.\r\n");
    ftp.RenameFile("old", "new");
    ASSERT_TRUE(WaitEvent("Ready"));
    EXPECT_EQ(Sent(), QByteArray("TYPE I\r\nSIZE new\r\n"));
    EXPECT_EQ(rec.needs, QStringList {QStringLiteral("needOverwriteConfirm")});
    EXPECT_FALSE(rec.hasEvent("FileRenamed"));

    rec.answers[needOverwriteConfirm] = {QStringLiteral("Overwrite")};
    ftp.RenameFile("old", "new");
    ASSERT_TRUE(WaitEvent("FileRenamed"));
    EXPECT_TRUE(Sent().endsWith("SIZE new\r\nRNFR old\r\nRNTO new\r\n"));

    const qsizetype before = Sent().size();
    ftp.RenameFile("same", "same");
    EXPECT_FALSE(ftp.Busy());
    EXPECT_EQ(Sent().size(), before);
}

TEST_F(DataTest, MoveRenamesIntoTheTargetAndDropsItsCache)
{
    server.setReply("SIZE", "550 No such file.\r\n");
    server.setReply("RNFR", "350 Ready.\r\n");
    server.setReply("RNTO", "250 Renamed.\r\n");
    const QByteArray cached = CacheFile("/dst", ftpcache::Folders);
    Write(QString::fromLocal8Bit(cached), "0\r\n");
    ftp.MoveFiles({"/a/x", "b"}, "/dst");
    ASSERT_TRUE(WaitEvent("FileRenamed"));
    EXPECT_EQ(rec.countEvent("FileRenamed"), 1);
    EXPECT_EQ(rec.countEvent("Ready"), 1);
    EXPECT_TRUE(Sent().contains("RNFR /a/x\r\nRNTO /dst/x\r\n"));
    EXPECT_TRUE(Sent().endsWith("RNFR b\r\nRNTO /dst/b\r\n"));
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(cached)));
}

TEST_F(DataTest, FolderAndFileCommands)
{
    server.setReply("MKD", "257 \"/n\" created.\r\n");
    server.setReply("RMD", "550 Not empty.\r\n");
    server.setReply("DELE", "250 Deleted.\r\n");
    server.setReply("SITE", "421 Maybe later.\r\n");
    ftp.SetAsynchronous(false);
    ftp.CreateDirectory("n");
    ftp.RemoveDirectory("full");
    ftp.DeleteFile("f");
    ftp.ChangeMode("f", "644");
    EXPECT_EQ(Sent(), QByteArray("MKD n\r\nRMD full\r\nDELE f\r\nSITE CHMOD 644 f\r\n"));
    EXPECT_EQ(rec.errors, QList<FtpError> {errorAccessDenied}); // SITE 4xx counts as done
    EXPECT_TRUE(rec.hasEvent("DirectoryCreated"));
    EXPECT_TRUE(rec.hasEvent("DirectoryDeleted"));
    EXPECT_TRUE(rec.hasEvent("FileDeleted"));
}

TEST_F(DataTest, RemovedFolderTakesItsCacheFilesAlong)
{
    server.setReply("CWD", "250 \"/pub\"\r\n");
    server.setReply("RMD", "250 Removed.\r\n");
    ftp.SetAsynchronous(false);
    ftp.ChangeDirectory("/pub");
    const QByteArray folders = CacheFile("/pub/old", ftpcache::Folders);
    const QByteArray files = CacheFile("/pub/old", ftpcache::Files);
    Write(QString::fromLocal8Bit(folders), "0\r\n");
    Write(QString::fromLocal8Bit(files), "0\r\n");
    ftp.RemoveDirectory(" old ");
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(folders)));
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(files)));
}

TEST_F(DataTest, NamesWithLineBreaksNeverReachTheServer)
{
    ftp.SetAsynchronous(false);
    ftp.DeleteFile("a\r\nDELE b");
    EXPECT_EQ(Sent(), QByteArray());
    EXPECT_EQ(rec.errors, QList<FtpError> {errorAccessDenied});
    EXPECT_FALSE(ftp.Busy());
}

TEST_F(DataTest, SecondListComesFromTheCacheWithoutTraffic)
{
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone"));
    const qsizetype before = Sent().size();
    rec.lines.clear();
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone"));
    EXPECT_TRUE(ftp.FromCache());
    EXPECT_EQ(Sent().size(), before);
    EXPECT_FALSE(rec.hasEvent("Busy"));
    EXPECT_EQ(rec.lines, (QStringList {QStringLiteral("event Ready"), QStringLiteral("event ListingDone")}));
    EXPECT_EQ(ftp.FileList().FileName(0), QByteArrayView("a b.txt"));

    ftp.ClearFileCache(); // one of the two files left: back to the network
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone", 2));
    EXPECT_FALSE(ftp.FromCache());
    EXPECT_GT(Sent().size(), before);
}

TEST_F(DataTest, OpenUrlOfTheSameSessionOnlyChangesDirectory)
{
    server.setReply("CWD", "250 \"/pub\" is current.\r\n");
    ftp.OpenURL("ftp://user:secret@127.0.0.1:" + QByteArray::number(server.port()) + "/pub");
    ASSERT_TRUE(WaitEvent("DirectoryChanged"));
    EXPECT_EQ(Sent(), QByteArray("CWD /pub\r\n"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub"));
    EXPECT_FALSE(ftp.Anonymous());
}

TEST_F(DataTest, OpenUrlOfAnotherServerQuitsAndLogsIn)
{
    ScriptedFtpServer other;
    other.scriptStandardSession();
    other.setReply("CWD", "250 \"/in\"\r\n");
    ftp.OpenURL("ftp://127.0.0.1:" + QByteArray::number(other.port()) + "/in");
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("DirectoryChanged") && !ftp.Busy(); }))
        << rec.dump().toStdString();
    EXPECT_EQ(Sent(), QByteArray("QUIT\r\n"));
    EXPECT_TRUE(other.received().startsWith("USER user\r\nPASS secret\r\n"));
    EXPECT_TRUE(other.received().endsWith("CWD /in\r\n"));
    EXPECT_TRUE(ftp.Anonymous());
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/in"));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoLoggedIn Logged in")));
    EXPECT_FALSE(rec.hasEvent("LoggedIn"));
}

TEST_F(DataTest, BadAddressesLeaveTheSessionAlone)
{
    const struct {
        QByteArray address;
        const char *text;
    } cases[] = {{"http://x/", "The protocol is not supported"},
                 {"ftp://bob@x/", "Invalid sytax"},
                 {"ftp://x:port/", "Unexpected error occured in paring URL"}};
    for (const auto &c : cases) {
        rec.lines.clear();
        ftp.OpenURL(c.address);
        EXPECT_EQ(rec.lines, QStringList {QStringLiteral("error errorBadURL ") + QLatin1String(c.text)});
        EXPECT_FALSE(ftp.Busy());
    }
    EXPECT_TRUE(ftp.LoggedIn());
    EXPECT_EQ(Sent(), QByteArray());
}

// Stop during a batch rename: the pair under way gets its replies, no later
// pair starts, and the next command reads its own reply.
TEST_F(DataTest, AbortedBatchRenameEndsItsPairFirst)
{
    server.setReply("SIZE", "550 No such file.\r\n");
    server.setReply("RNFR", "350 Ready.\r\n");
    server.setReply("RNTO", "250 Renamed.\r\n");
    server.setReply("CWD", "250 \"/next\"\r\n");
    const TMFtpInfoEvent record = ftp.OnFtpInfo;
    ftp.OnFtpInfo = [&](QObject *sender, FtpInfo info, const QString &text) {
        record(sender, info, text);
        if (info == infoCommand && text == QLatin1String("RNFR a"))
            ftp.Abort(); // the reply to RNFR is on its way
    };
    ftp.RenameFiles({"a", "b"}, {"a2", "b2"});
    ASSERT_TRUE(WaitEvent("FileRenamed")) << rec.dump().toStdString();
    EXPECT_EQ(rec.countEvent("Aborted"), 1);
    EXPECT_EQ(rec.countEvent("Ready"), 1);
    EXPECT_EQ(rec.countEvent("FileRenamed"), 1);
    EXPECT_TRUE(Sent().endsWith("RNFR a\r\nRNTO a2\r\n")) << Sent().constData();
    EXPECT_FALSE(Sent().contains("b2"));

    ftp.ChangeDirectory("/next");
    ASSERT_TRUE(WaitEvent("DirectoryChanged"));
    EXPECT_TRUE(ftp.ChangeDirOK());
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/next"));
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
}

// /a/b and /a-b once shared a cache file: each folder now shows its own.
TEST_F(DataTest, CachedListingsOfLookAlikeFoldersStayApart)
{
    const QByteArray inAB = "-rw-r--r-- 1 u g 1 Jan 01 2020 in-a-slash-b\r\n";
    const QByteArray inADashB = "-rw-r--r-- 1 u g 1 Jan 01 2020 in-a-dash-b\r\n";
    server.setReplies("CWD", {{"250 \"/a/b\"\r\n"}, {"250 \"/a-b\"\r\n"}, {"250 \"/a/b\"\r\n"}, {"250 \"/a-b\"\r\n"}});
    const auto listIn = [&](const QByteArray &folder, const QByteArray &data) {
        server.setDataAction("LIST", DataAction {"150 Listing.\r\n", data});
        ftp.ChangeDirectory(folder);
        EXPECT_TRUE(WaitEvent("DirectoryChanged", rec.countEvent("DirectoryChanged") + 1));
        const int before = rec.countEvent("ListingDone");
        ftp.List();
        EXPECT_TRUE(WaitEvent("ListingDone", before + 1));
        return ftp.FileList().Count() == 1 ? ftp.FileList().FileName(0).toByteArray() : QByteArray("<none>");
    };
    EXPECT_EQ(listIn("/a/b", inAB), QByteArray("in-a-slash-b"));
    EXPECT_EQ(listIn("/a-b", inADashB), QByteArray("in-a-dash-b"));
    EXPECT_FALSE(ftp.FromCache());
    const int connections = server.dataConnectionCount();
    EXPECT_EQ(listIn("/a/b", "nothing"), QByteArray("in-a-slash-b"));
    EXPECT_TRUE(ftp.FromCache());
    EXPECT_EQ(listIn("/a-b", "nothing"), QByteArray("in-a-dash-b"));
    EXPECT_TRUE(ftp.FromCache());
    EXPECT_EQ(server.dataConnectionCount(), connections);
}

// The cache folder removed during a session is made again at the next write.
TEST_F(DataTest, CacheFolderRemovedMeanwhileIsMadeAgain)
{
    ASSERT_TRUE(QDir(cache.path()).removeRecursively());
    ftp.List();
    ASSERT_TRUE(WaitEvent("ListingDone"));
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(CacheFile("/", ftpcache::Folders))));
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(CacheFile("/", ftpcache::Files))));
}

} // namespace

// A PASV answer naming another address than the server's: the data
// connection goes to the server (the listener is on 127.0.0.1 only), unless
// the rule is off.
TEST_F(DataTest, PassiveAnswerNamingAnotherAddressIsRerouted)
{
    struct Case {
        const char *named;
        bool rule;
        bool listed;
    };
    const Case cases[] = {
        {"127,0,0,2", true, true},
        {"0,0,0,0", true, true},
        {"127,0,0,1", true, true},
        {"127,0,0,2", false, false},
    };
    ftp.SetCache(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.named) + (c.rule ? " rule on" : " rule off"));
        if (!ftp.Connected()) {
            ftp.Login();
            ASSERT_TRUE(WaitLoginOver(ftp, rec));
        }
        server.setPassiveAddress(c.named);
        ftp.SetPassiveAddressRule(c.rule);
        rec.lines.clear();
        rec.errors.clear();
        ftp.List();
        ASSERT_TRUE(waitUntil([&] { return (rec.hasEvent("ListingDone") || !rec.errors.isEmpty()) && !ftp.Busy(); }))
            << rec.dump().toStdString();
        const bool noted = rec.dump().contains(QStringLiteral("connecting to 127.0.0.1 instead"));
        EXPECT_EQ(noted, c.rule && QByteArray(c.named) != "127,0,0,1");
        if (c.listed) {
            EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
            EXPECT_EQ(ftp.FileList().Count(), 1);
        } else {
            EXPECT_TRUE(rec.errors.contains(errorDataConnection)) << rec.dump().toStdString();
        }
    }
}
