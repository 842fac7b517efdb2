// The transfer runners against the real pyftpdlib server and a scripted one:
// folder trees both ways compared byte for byte, through the queue and
// directly; link loops; stop and resume; the existing-file answers; failed
// entries; names that would lead outside the local folder.

#include "QueueEntryPrint.h"
#include "RunnerFixture.h"
#include "support/ScriptedFtpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>

#include <functional>
#include <map>

using namespace queue;
using namespace queue::runnertest;

namespace {

using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::writeFile;

// A tree of nested folders with random content, Chinese names included.
void makeTree(const QString &root, quint32 seed)
{
    // Each file gets its own seed, so a file copied under the wrong name changes the snapshot; the
    // empty file and the empty folder check that entries with no data are mirrored too.
    writeFile(root + QStringLiteral("/top.bin"), randomBytes(70000, seed));
    writeFile(root + QStringLiteral("/empty.txt"), QByteArray());
    writeFile(root + QStringLiteral("/文档/说明.txt"), randomBytes(1234, seed + 1));
    writeFile(root + QStringLiteral("/文档/深/更深/x.dat"), randomBytes(300001, seed + 2));
    writeFile(root + QStringLiteral("/文档/深/y.dat"), randomBytes(17, seed + 3));
    // Made with mkpath alone, so the folder stays empty and appears in a snapshot only as "空文件夹/".
    QDir().mkpath(root + QStringLiteral("/空文件夹"));
}

// The parameter is the passive flag passed to LogInReal: true runs passive data connections, false
// active.
class RunnerModeTest : public RunnerTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RunnerModeTest, UploadSelectionMirrorsANestedTreeByteForByte)
{
    PyFtpdServer server;
    LogInReal(server, GetParam());
    const QString src = local.path() + QStringLiteral("/项目");
    makeTree(src, 1);
    writeFile(local.path() + QStringLiteral("/single.bin"), randomBytes(5000, 9));
    // The pane is set so the test can check that the upload leaves the local pane where it was.
    host.pane = local.path();

    // One folder and one loose file go into the remote working folder, which is / after login.
    runner.UploadSelection({src}, {local.path() + QStringLiteral("/single.bin")}, ftp.CurrentDirectory());

    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(runner.state().mode, omIdle);
    // The snapshots compare every name, folder and byte of the tree, the Chinese names included.
    EXPECT_EQ(snapshot(server.root() + QStringLiteral("/项目")), snapshot(src));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/single.bin")), randomBytes(5000, 9));
    // Both sides must end where they began: the engine back in / and the pane unchanged.
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/"));
    EXPECT_EQ(host.pane, local.path());
}

TEST_P(RunnerModeTest, DownloadSelectionMirrorsANestedTreeByteForByte)
{
    PyFtpdServer server;
    makeTree(server.root() + QStringLiteral("/pub/资料"), 2);
    writeFile(server.root() + QStringLiteral("/pub/a.zip"), randomBytes(4096, 5));
    LogInReal(server, GetParam());
    ftp.ChangeDirectory("/pub");
    ftp.WaitUntilIdle();
    const QString target = local.path() + QStringLiteral("/dl");

    // Remote names are bytes relative to the engine's current folder, /pub here; the target folder
    // dl does not exist yet, so the run has to make it.
    runner.DownloadSelection({QByteArray("资料")}, {QByteArray("a.zip")}, target);

    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(snapshot(target + QStringLiteral("/资料")), snapshot(server.root() + QStringLiteral("/pub/资料")));
    EXPECT_EQ(readFile(target + QStringLiteral("/a.zip")), randomBytes(4096, 5));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub")); // back where it started
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, RunnerModeTest, ::testing::Bool());

TEST_F(RunnerTest, QueueRunsBothDirectionsTopToBottom)
{
    PyFtpdServer server;
    makeTree(server.root() + QStringLiteral("/remote/tree"), 3);
    writeFile(server.root() + QStringLiteral("/remote/file.bin"), randomBytes(10000, 4));
    const QString up = local.path() + QStringLiteral("/up");
    makeTree(up, 5);
    QDir().mkpath(server.root() + QStringLiteral("/incoming"));
    LogInReal(server);

    const QString down = local.path() + QStringLiteral("/down");
    QDir().mkpath(down);
    // The whole up folder is queued under /incoming as a single entry, with no loose files.
    AddUploadEntries(queue, false, {up}, "/incoming", {});
    ftp.ChangeDirectory("/remote");
    ftp.WaitUntilIdle();
    // Download entries take the current folder and its listing, so the engine must already be in
    // /remote and idle.
    AddDownloadEntries(queue, false, {"tree"}, down, {"file.bin"}, ftp.CurrentDirectory(), ftp.FileList());
    // Row 0 is the upload, rows 1 and 2 are the tree folder and file.bin, in that order.
    ASSERT_EQ(queue.count(), 3);
    // The size column is derived from the listing's 10000-byte entry for file.bin.
    EXPECT_EQ(queue.entry(2).size(), QStringLiteral("10 KB"));

    // Entries run top to bottom, each leaving the queue once it is done.
    runner.RunAllEntries();

    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(snapshot(server.root() + QStringLiteral("/incoming/up")), snapshot(up));
    EXPECT_EQ(snapshot(down + QStringLiteral("/tree")), snapshot(server.root() + QStringLiteral("/remote/tree")));
    EXPECT_EQ(readFile(down + QStringLiteral("/file.bin")), randomBytes(10000, 4));
    EXPECT_EQ(runner.state().mode, omIdle);
    EXPECT_TRUE(ftp.Cache()); // switched off for the run only
}

TEST_F(RunnerTest, AFailedEntryKeepsItsRowAndTheOthersStillRun)
{
    PyFtpdServer server;
    writeFile(server.root() + QStringLiteral("/pub/one.txt"), "one");
    writeFile(server.root() + QStringLiteral("/pub/three.txt"), "three");
    LogInReal(server);
    const QString dl = local.path();
    // Rows 0 and 2 name existing files, row 1 a file the server lacks, and row 3 uploads a local
    // file that was never written.
    queue.append(QueueEntry::make(dl, QStringLiteral("1 KB"), DownloadAction(), "/pub/one.txt"));
    queue.append(QueueEntry::make(dl, QStringLiteral("1 KB"), DownloadAction(), "/pub/missing.txt"));
    queue.append(QueueEntry::make(dl, QStringLiteral("1 KB"), DownloadAction(), "/pub/three.txt"));
    queue.append(QueueEntry::make(dl + QStringLiteral("/nothing-here.txt"), QStringLiteral("1 KB"), UploadAction(),
                                  "/pub"));
    // Traditional wording, so the failed rows read 錯誤.
    host.simplified = false;

    runner.RunAllEntries();

    // Done rows leave the queue; the two failed rows stay, in their original order.
    ASSERT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.entry(0).remotePath(), QByteArray("/pub/missing.txt"));
    EXPECT_EQ(queue.entry(0).status(), QStringLiteral("錯誤"));
    EXPECT_EQ(queue.entry(1).status(), QStringLiteral("錯誤"));
    EXPECT_EQ(readFile(dl + QStringLiteral("/one.txt")), QByteArray("one"));
    EXPECT_EQ(readFile(dl + QStringLiteral("/three.txt")), QByteArray("three"));

    // The run's end names both failures with their reasons: the server's
    // refusal and the missing local file.
    ASSERT_EQ(host.outcomes.size(), 1);
    // One outcome is reported for the whole run, not one per entry.
    const RunOutcome &outcome = host.outcomes.first();
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(outcome.sessionLost);
    ASSERT_EQ(outcome.failures.size(), 2);
    EXPECT_EQ(outcome.failures[0].remotePath, QStringLiteral("/pub/missing.txt"));
    EXPECT_FALSE(outcome.failures[0].upload);
    // The server's refusal of the missing file must come with some reason text.
    EXPECT_FALSE(outcome.failures[0].reason.isEmpty());
    EXPECT_TRUE(outcome.failures[1].upload);
    EXPECT_EQ(outcome.failures[1].localPath, dl + QStringLiteral("/nothing-here.txt"));
    // The reason for the missing local file mentions the local side (本地).
    EXPECT_TRUE(outcome.failures[1].reason.contains(QStringLiteral("本地"))) << outcome.failures[1].reason.toStdString();
}

TEST_F(RunnerTest, ARefusedUploadIsAFailureNotDone)
{
    PyFtpdServer server;
    LogInReal(server);
    writeFile(local.path() + QStringLiteral("/a.txt"), "data");
    // A folder of that name stands where the file should go.
    QDir().mkpath(server.root() + QStringLiteral("/a.txt"));

    runner.UploadSelection({}, {local.path() + QStringLiteral("/a.txt")}, "/");

    ASSERT_EQ(queue.count(), 1);
    // Simplified wording is the host's default, hence 错误.
    EXPECT_EQ(queue.entry(0).status(), QStringLiteral("错误"));
}

TEST_F(RunnerTest, ALinkLoopOnTheServerIsCut)
{
    PyFtpdServer server;
    const QString docs = server.root() + QStringLiteral("/pub/docs");
    writeFile(docs + QStringLiteral("/a.txt"), "a");
    writeFile(docs + QStringLiteral("/sub/b.txt"), "b");
    // sub/loop points back up to docs, and sub/abs is an absolute link to /pub/docs; following
    // either without a limit would nest copies of the tree.
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), docs + QStringLiteral("/sub/loop")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/pub/docs"), docs + QStringLiteral("/sub/abs")));
    LogInReal(server);
    ftp.ChangeDirectory("/pub");
    ftp.WaitUntilIdle();

    runner.DownloadSelection({"docs"}, {}, local.path());

    const auto got = snapshot(local.path() + QStringLiteral("/docs"));
    EXPECT_EQ(got.count(QStringLiteral("a.txt")), 1u);
    EXPECT_EQ(got.count(QStringLiteral("sub/b.txt")), 1u);
    for (const auto &[path, bytes] : got)
        EXPECT_FALSE(path.startsWith(QStringLiteral("sub/loop/a"))) << path.toStdString();
    // The bound of six leaves room for the link entries themselves, but not for a copy of the
    // tree.
    EXPECT_LE(got.size(), 6u);
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub"));
}

TEST_F(RunnerTest, StopMidFileLeavesCancelledAndThePartialFileResumesToTheRightBytes)
{
    // --rate throttles the server's sending so the 600000-byte download lasts long enough for the
    // poll to stop it midway.
    PyFtpdServer server({QStringLiteral("--rate"), QStringLiteral("200000")});
    const QByteArray content = randomBytes(600000, 11);
    writeFile(server.root() + QStringLiteral("/big.bin"), content);
    writeFile(server.root() + QStringLiteral("/after.bin"), "after");
    LogInReal(server);
    queue.append(QueueEntry::make(local.path(), QStringLiteral("586 KB"), DownloadAction(), "/big.bin"));
    queue.append(QueueEntry::make(local.path(), QStringLiteral("1 KB"), DownloadAction(), "/after.bin"));

    QTimer poll;
    poll.setInterval(20);
    // Every 20 ms, once more than 100000 bytes of a download have arrived, the timer stops itself
    // and calls Stop exactly once; it can fire only while RunAllEntries runs the event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ftp.Operation() == opDownload && ftp.BytesTransferred() > 100000) {
            poll.stop();
            runner.Stop();
        }
    });
    poll.start();
    runner.RunAllEntries();

    ASSERT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.entry(0).status(), StatusCancelled());
    // The untouched second entry keeps an empty status, and its file never appears.
    EXPECT_EQ(queue.entry(1).status(), QString());
    EXPECT_FALSE(QFile::exists(local.path() + QStringLiteral("/after.bin")));
    const QByteArray partial = readFile(local.path() + QStringLiteral("/big.bin"));
    ASSERT_GT(partial.size(), 0);
    ASSERT_LT(partial.size(), content.size());
    // Whatever arrived is a prefix of the real content, so resuming from its size can complete the
    // file.
    EXPECT_EQ(partial, content.left(partial.size()));
    EXPECT_EQ(runner.state().mode, omIdle);
    // The stop request is cleared when the run ends; the engine may still be winding down the
    // aborted transfer, so the test waits until it is idle.
    EXPECT_FALSE(runner.state().StopRequested);
    ASSERT_TRUE(waitUntil([&] { return !ftp.Busy(); }, 10000));

    // The next run starts at the top again; resuming completes the file.
    answer = QStringLiteral("Resume");
    // The run starts again at row 0, the cancelled entry, and the Resume answer continues from the
    // partial file's size.
    runner.RunAllEntries();
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(readFile(local.path() + QStringLiteral("/big.bin")), content);
    EXPECT_EQ(readFile(local.path() + QStringLiteral("/after.bin")), QByteArray("after"));
}

// One answer to the existing-file question, the local file's bytes before the download and after
// it, and whether the entry leaves the queue.
struct ExistingCase
{
    const char *answer;
    QByteArray local;      // before
    QByteArray expected;   // after
    bool entryLeaves;
};

class ExistingFileTest : public RunnerTest, public ::testing::WithParamInterface<ExistingCase>
{
};

TEST_P(ExistingFileTest, EachAnswerGivesTheRightFile)
{
    const ExistingCase c = GetParam();
    PyFtpdServer server;
    const QByteArray remote = randomBytes(20000, 21);
    writeFile(server.root() + QStringLiteral("/f.bin"), remote);
    LogInReal(server);
    writeFile(local.path() + QStringLiteral("/f.bin"), c.local);
    answer = QString::fromLatin1(c.answer);

    runner.DownloadSelection({}, {"f.bin"}, local.path());

    // Exactly one question, since the local file exists in every case.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(readFile(local.path() + QStringLiteral("/f.bin")), c.expected);
    EXPECT_EQ(queue.count(), c.entryLeaves ? 0 : 1);
}

// Same size and seed as the server's file in each test, so Remote21 equals its bytes; it is
// defined at namespace scope because the parameter values below use it.
const QByteArray Remote21 = randomBytes(20000, 21);

// Resume starts from 7000 bytes that already match and ends with the whole file; Cancel keeps the
// old bytes and still removes the entry.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExistingFileTest,
    ::testing::Values(ExistingCase {"Overwrite", "old old old old old", Remote21, true},
                      ExistingCase {"", "old", Remote21, true}, // an empty answer overwrites
                      ExistingCase {"Resume", Remote21.left(7000), Remote21, true},
                      ExistingCase {"Cancel", "keep me", "keep me", true}),
    [](const ::testing::TestParamInfo<ExistingCase> &c) {
        // Parameter names must be non-empty identifiers, so the empty answer is named Empty.
        return c.param.answer[0] ? std::string(c.param.answer) : std::string("Empty");
    });

TEST_F(RunnerTest, UploadOfAnExistingRemoteFileAsksAndResumes)
{
    PyFtpdServer server;
    const QByteArray content = randomBytes(30000, 31);
    // The server holds the first 10000 bytes, so Resume only has to append the remaining 20000.
    writeFile(server.root() + QStringLiteral("/u.bin"), content.left(10000));
    writeFile(local.path() + QStringLiteral("/u.bin"), content);
    LogInReal(server);
    answer = QStringLiteral("Resume");

    runner.UploadSelection({}, {local.path() + QStringLiteral("/u.bin")}, "/");

    EXPECT_EQ(questions, 1);
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/u.bin")), content);
    EXPECT_EQ(queue.count(), 0);
}

// Names a hostile server lists: none may become a local path.
TEST_F(RunnerTest, ListedNamesNeverLeadOutsideTheLocalFolder)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    // SIZE is refused, so the engine cannot learn file sizes that way.
    server.setReply("SIZE", "550 No.\r\n");
    server.setReply("TYPE", "200 OK.\r\n");
    // The listing offers a file named "..", a name with a backslash, one with a control byte, one
    // good name and a folder named "..".
    const QByteArray listing = "-rw-r--r-- 1 u g 4 Jan 01 2020 ..\r\n"
                               "-rw-r--r-- 1 u g 4 Jan 01 2020 a\\b\r\n"
                               "-rw-r--r-- 1 u g 4 Jan 01 2020 bad\x01name\r\n"
                               "-rw-r--r-- 1 u g 4 Jan 01 2020 ok.txt\r\n"
                               "drwxr-xr-x 1 u g 0 Jan 01 2020 ..\r\n";
    server.setDataAction("LIST", testsupport::DataAction {"150 Listing.\r\n", listing});
    server.setDataAction("RETR", testsupport::DataAction {"150 Sending.\r\n", "data"});
    // PWD always reports /pub/x, and CWD and CDUP always succeed, so the downloaded folder is
    // named x locally.
    server.setReply("PWD", "257 \"/pub/x\"\r\n");
    server.setReply("CWD", "250 OK.\r\n");
    server.setReply("CDUP", "250 OK.\r\n");
    LogIn(server.port(), QStringLiteral("u"), QStringLiteral("p"));
    const QString target = local.path() + QStringLiteral("/in");

    runner.DownloadFolder("/pub/x", target);

    const auto got = snapshot(local.path());
    EXPECT_EQ(got.count(QStringLiteral("in/x/ok.txt")), 1u);
    for (const auto &[path, bytes] : got)
        EXPECT_TRUE(path.startsWith(QStringLiteral("in/"))) << path.toStdString();
    // Only in/, in/x/ and in/x/ok.txt: neither refused name made a file, and the ".." folder made
    // no folder.
    EXPECT_EQ(got.size(), 3u) << "in/, in/x/, in/x/ok.txt";
    // The file named ".." never reaches the runner (the engine leaves it out
    // of the listing); the runner refuses the other two as local names.
    EXPECT_EQ(host.errors.size(), 2) << host.errors.join(QLatin1Char('\n')).toStdString();
    for (const QByteArray &cmd : server.commands())
        EXPECT_FALSE(cmd.startsWith("RETR ..")) << cmd.constData();
}

// "150 ... (1000 bytes)", 400 bytes of data, then "226": not a complete file.
TEST_F(RunnerTest, ADownloadShorterThanAnnouncedIsAFailure)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    server.setReply("TYPE", "200 OK.\r\n");
    server.setDataAction("LIST", testsupport::DataAction {"150 Listing.\r\n", ""});
    // The 150 reply announces 1000 bytes, but only 400 are sent before the transfer completes.
    server.setDataAction("RETR", testsupport::DataAction {
                                     "150 Opening BINARY mode data connection for f.bin (1000 bytes).\r\n",
                                     QByteArray(400, 'x')});
    LogIn(server.port(), QStringLiteral("u"), QStringLiteral("p"));

    // Both names get the same short reply, so both entries must stay failed.
    runner.DownloadSelection({}, {"f.bin", "g.bin"}, local.path());

    ASSERT_EQ(queue.count(), 2) << "both are short";
    EXPECT_EQ(queue.entry(0).status(), QStringLiteral("错误"));
    // The engine's error gives the received and announced counts.
    EXPECT_TRUE(engineErrors.join(QLatin1Char(' ')).contains(QStringLiteral("400 of 1000")))
        << engineErrors.join(QLatin1Char('\n')).toStdString();

    // The whole file is a success.
    server.setDataAction("RETR", testsupport::DataAction {
                                     "150 Opening BINARY mode data connection for f.bin (1000 bytes).\r\n",
                                     QByteArray(1000, 'x')});
    // Overwrite answers the existing-file question in case the short f.bin from the first try is
    // still there.
    answer = QStringLiteral("Overwrite");
    runner.DownloadSelection({}, {"f.bin"}, local.path());
    EXPECT_EQ(queue.count(), 0);
}

// A server that hangs up after the data of the first RETR: the queue run logs
// in again through its host and runs the interrupted entry once more (the
// overwrite question then knows it is such an entry); a server that always
// hangs up gets as many reruns as the retry count allows, at least one.
TEST_F(RunnerTest, AQueueRunLogsInAgainAfterALostSessionAndRunsTheInterruptedEntryAgain)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    server.setReply("TYPE", "200 OK.\r\n");
    server.setDataAction("LIST", testsupport::DataAction {"150 Listing.\r\n", ""});
    // The first RETR sends all 1000 bytes and then hangs up; the next one is delivered whole.
    testsupport::DataAction cut {"150 Opening BINARY mode data connection for a.bin (1000 bytes).\r\n",
                                 QByteArray(1000, 'a')};
    cut.hangUpAfterData = true;
    testsupport::DataAction whole = cut;
    whole.hangUpAfterData = false;
    server.setDataActions("RETR", {cut, whole});
    LogIn(server.port(), QStringLiteral("u"), QStringLiteral("p"));
    answer = QStringLiteral("Overwrite");
    QList<bool> askedAsInterrupted;
    // Records, for each question, whether the runner marks the entry as a rerun after the lost
    // session.
    ftp.OnFtpNeedInfo = [this, &askedAsInterrupted](QObject *, TMFtpInfoNeeded need, QString &value) {
        if (need == needResumeDecision) {
            askedAsInterrupted << runner.state().ResumeInterrupted;
            value = answer;
        }
    };
    int reconnects = 0;
    host.reconnect = [&] {
        ++reconnects;
        QCoreApplication::sendPostedEvents(&ftp);
        ftp.Login();
        // Waits until the login either succeeds and settles or gives up, so a failed relogin
        // returns false instead of waiting out the whole limit.
        waitUntil([&] { return (ftp.LoggedIn() && !ftp.Busy()) || (!ftp.Connecting() && !ftp.Retrying()); },
                  LoginWaitMs);
        return ftp.Connected();
    };
    queue.append(QueueEntry::make(local.path(), QStringLiteral("1 KB"), DownloadAction(), "/a.bin"));
    queue.append(QueueEntry::make(local.path(), QStringLiteral("1 KB"), DownloadAction(), "/b.bin"));

    runner.RunAllEntries();

    // One relogin means exactly two control connections in all.
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(local.path() + QStringLiteral("/a.bin")), QByteArray(1000, 'a'));
    EXPECT_EQ(readFile(local.path() + QStringLiteral("/b.bin")), QByteArray(1000, 'a'));
    EXPECT_EQ(askedAsInterrupted, QList<bool>{true}) << "the rerun of a.bin asks, b.bin is new";
    ASSERT_EQ(host.outcomes.size(), 1);
    EXPECT_TRUE(host.outcomes.first().clean());
    // The rerun flag is cleared once the run ends.
    EXPECT_FALSE(runner.state().ResumeInterrupted);

    // Always cut: one rerun (the retry count is 0 here), then the entry
    // stays failed.
    server.setDataAction("RETR", cut);
    queue.append(QueueEntry::make(local.path(), QStringLiteral("1 KB"), DownloadAction(), "/c.bin"));
    reconnects = 0;
    // c.bin is cut on every try, so its one rerun fails too and no second relogin is made.
    runner.RunAllEntries();
    EXPECT_EQ(reconnects, 1);
    ASSERT_EQ(queue.count(), 1);
    // The failure shows as 错误, the host's default simplified wording.
    EXPECT_EQ(queue.entry(0).status(), QStringLiteral("错误"));
    ASSERT_EQ(host.outcomes.size(), 2);
    EXPECT_EQ(host.outcomes.last().failures.size(), 1);
}

// Without a way back the rest of the queue waits for a later run, and the
// outcome says the session was lost.
TEST_F(RunnerTest, ALostSessionThatCannotBeMendedEndsTheRunWithTheRestKept)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    server.setReply("TYPE", "200 OK.\r\n");
    server.setDataAction("LIST", testsupport::DataAction {"150 Listing.\r\n", ""});
    testsupport::DataAction cut {"150 Opening BINARY mode data connection (1000 bytes).\r\n", QByteArray(1000, 'a')};
    cut.hangUpAfterData = true;
    server.setDataAction("RETR", cut);
    LogIn(server.port(), QStringLiteral("u"), QStringLiteral("p"));
    int reconnects = 0;
    host.reconnect = [&] {
        ++reconnects;
        // The relogin always fails, so the session cannot be mended.
        return false;
    };
    for (const char *name : {"/a.bin", "/b.bin", "/c.bin"})
        queue.append(QueueEntry::make(local.path(), QStringLiteral("1 KB"), DownloadAction(), name));

    runner.RunAllEntries();

    // A single relogin attempt and no new connection after it.
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(server.connectionCount(), 1);
    ASSERT_EQ(queue.count(), 3);
    // Only the interrupted first entry is marked failed; the two after it keep empty statuses for
    // a later run.
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("错误"), QString(), QString()}));
    ASSERT_EQ(host.outcomes.size(), 1);
    EXPECT_TRUE(host.outcomes.first().sessionLost);
    EXPECT_EQ(host.outcomes.first().failures.size(), 1);
    EXPECT_FALSE(host.errors.isEmpty());
}

TEST(RunnerNames, PathRules)
{
    EXPECT_EQ(TTransferRunner::LastRemoteComponent("/pub/a.zip"), QByteArray("a.zip"));
    EXPECT_EQ(TTransferRunner::LastRemoteComponent("a.zip"), QByteArray("a.zip"));
    EXPECT_EQ(TTransferRunner::RemoteParent("/pub/a.zip"), QByteArray("/pub"));
    EXPECT_EQ(TTransferRunner::RemoteParent("/a.zip"), QByteArray("/"));
    // A name without a slash has no parent, unlike /a.zip, whose parent is the root.
    EXPECT_EQ(TTransferRunner::RemoteParent("a.zip"), QByteArray());
    // Empty names, "." and "..", separators of either kind and control bytes are all refused as
    // local names.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "x\ty", "\x7f"})
        EXPECT_TRUE(TTransferRunner::SafeLocalName(bad).isEmpty()) << bad;
    // Only exact dot names are refused, so a name that merely begins with ".." is kept.
    EXPECT_EQ(TTransferRunner::SafeLocalName("..a"), QStringLiteral("..a"));
    // A listed name given in GBK bytes decodes to its Chinese text.
    EXPECT_EQ(TTransferRunner::SafeLocalName("\xb2\xe2\xca\xd4"), QStringLiteral("测试")); // GBK
}

} // namespace
