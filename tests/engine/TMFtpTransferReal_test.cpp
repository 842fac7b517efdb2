// Transfers and remote operations against the real pyftpdlib server, in
// passive and in active mode.

#include "EngineTestKit.h"

#include "support/LocalFiles.h"
#include "support/PyFtpdServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

using namespace enginetest;
using testsupport::PyFtpdServer;
using testsupport::waitUntil;

namespace {

constexpr int Wait = 20000;

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file whose name is the given bytes (GBK ones too), which the server
// lists as they are.
void WriteFileNamedBytes(const QString &folder, const QByteArray &name, const QByteArray &bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    FILE *f = std::fopen(path.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fclose(f);
}

class RealTransferTest : public ::testing::TestWithParam<bool>
{
protected:
    explicit RealTransferTest(const QStringList &serverArguments = {}) : server(serverArguments) {}

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        SetUpForTest(ftp, server.port());
        ftp.SetUsername(QString::fromLatin1(PyFtpdServer::User));
        ftp.SetPassword(QString::fromLatin1(PyFtpdServer::Password));
        ftp.SetCacheFolder(cache.path());
        ftp.SetPassive(GetParam());
        rec.attach(ftp);
    }

    void LogIn()
    {
        ftp.Login();
        ASSERT_TRUE(WaitLoginOver(ftp, rec, Wait)) << rec.dump().toStdString();
        ASSERT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
        rec.lines.clear();
        rec.errors.clear();
    }

    bool Idle() { return waitUntil([&] { return !ftp.Busy(); }, Wait); }
    QString Root(const char *name) const { return server.root() + QLatin1Char('/') + QString::fromUtf8(name); }
    QString Local(const char *name) const { return local.filePath(QString::fromUtf8(name)); }

    void Upload(const QString &from, const QByteArray &to)
    {
        ftp.UploadFile(from, to);
        ASSERT_TRUE(Idle());
    }

    testsupport::CoreApplicationGuard app;
    PyFtpdServer server;
    TMFtp ftp;
    Recorder rec;
    QTemporaryDir cache;
    QTemporaryDir local;
};

TEST_P(RealTransferTest, ListingWithFoldersSpacesAndChineseNames)
{
    const QByteArray gbkName = "\xb1\xa8\xb8\xe6 2024.txt"; // "报告 2024.txt" in GBK
    const QByteArray utf8Folder = "文档 folder";
    QDir(server.root()).mkpath(QString::fromUtf8(utf8Folder));
    QDir(server.root()).mkpath(QStringLiteral("pub"));
    WriteFileNamedBytes(server.root(), gbkName, "gbk");
    WriteFile(Root("read me.txt"), "12345");
    LogIn();
    ftp.List();
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("ListingDone"); }, Wait)) << rec.dump().toStdString();
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_FALSE(ftp.FromCache());

    ASSERT_EQ(ftp.FolderList().Count(), 2);
    EXPECT_GE(ftp.FolderIndex(utf8Folder), 0);
    EXPECT_GE(ftp.FolderIndex("PUB"), 0);
    EXPECT_EQ(ftp.FolderIndex("read me.txt"), -1);
    ASSERT_EQ(ftp.FileList().Count(), 2);
    QList<QByteArray> files {ftp.FileList().FileName(0).toByteArray(), ftp.FileList().FileName(1).toByteArray()};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (QList<QByteArray> {"read me.txt", gbkName}));
    const int readMe = ftp.FileList().IndexOfName("read me.txt");
    EXPECT_EQ(ftp.FileList().FileSize(readMe), QByteArrayView("5"));

    // The GBK name downloads by its bytes.
    ftp.DownloadFile(gbkName, Local("gbk.txt"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(ReadFile(Local("gbk.txt")), QByteArray("gbk"));
}

TEST_P(RealTransferTest, DownloadAndUploadAreByteForByte)
{
    const QByteArray content = testsupport::randomBytes(3 * 1024 * 1024 + 17, 7);
    WriteFile(Root("random.bin"), content);
    WriteFile(Root("empty.bin"), QByteArray());
    LogIn();

    ftp.DownloadFile("random.bin", Local("random.bin"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(ftp.BytesTransferred(), content.size());
    EXPECT_TRUE(ReadFile(Local("random.bin")) == content);
    EXPECT_TRUE(rec.hasEvent("FileReceived"));

    ftp.DownloadFile("empty.bin", Local("empty.bin"));
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_TRUE(QFile::exists(Local("empty.bin")));

    Upload(Local("random.bin"), "copy.bin");
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_EQ(ftp.BytesTransferred(), content.size());
    EXPECT_TRUE(ReadFile(Root("copy.bin")) == content);

    ftp.DownloadFile("missing.bin", Local("missing.bin"));
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(rec.count(errorAccessDenied), 1);
}

TEST_P(RealTransferTest, PartialDownloadAndUploadResume)
{
    const QByteArray content = testsupport::randomBytes(1024 * 1024, 11);
    WriteFile(Root("r.bin"), content);
    WriteFile(Local("r.bin"), content.left(300000));
    WriteFile(Root("partial-up.bin"), content.left(123457));
    WriteFile(Local("up.bin"), content);
    LogIn();
    ASSERT_TRUE(ftp.CanResume());
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};

    ftp.DownloadFile("r.bin", Local("r.bin"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_TRUE(ReadFile(Local("r.bin")) == content);
    EXPECT_EQ(ftp.BytesTransferred(), content.size());

    Upload(Local("up.bin"), "partial-up.bin");
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_TRUE(ReadFile(Root("partial-up.bin")) == content);

    rec.lines.clear();
    ftp.DownloadFile("r.bin", Local("r.bin"));
    EXPECT_TRUE(rec.has(QStringLiteral("info infoNothingToDo I am afraid I have nothing to do")));
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_EQ(rec.needs.count(QStringLiteral("needResumeDecision")), 3);
}

TEST_P(RealTransferTest, RemoteOperations)
{
    WriteFile(Root("a.txt"), "a");
    WriteFile(Root("b.txt"), "b");
    LogIn();
    ftp.SetAsynchronous(false);

    ftp.CreateDirectory("made");
    EXPECT_TRUE(QFileInfo(Root("made")).isDir());
    ftp.CreateDirectory("made");
    EXPECT_EQ(rec.count(errorAccessDenied), 1);

    ftp.List(); // leaves the transfer type at A: the rename check must still see b.txt
    ftp.RenameFile("a.txt", "b.txt");
    EXPECT_EQ(rec.needs, QStringList {QStringLiteral("needOverwriteConfirm")});
    EXPECT_EQ(ReadFile(Root("b.txt")), QByteArray("b"));
    rec.answers[needOverwriteConfirm] = {QStringLiteral("Overwrite")};
    ftp.RenameFile("a.txt", "b.txt");
    EXPECT_EQ(ReadFile(Root("b.txt")), QByteArray("a"));
    EXPECT_FALSE(QFile::exists(Root("a.txt")));

    ftp.ChangeMode("b.txt", "600");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Root("b.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ftp.MoveFiles({"b.txt"}, "made");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ReadFile(Root("made/b.txt")), QByteArray("a"));

    ftp.DeleteFile("made/b.txt");
    EXPECT_FALSE(QFile::exists(Root("made/b.txt")));
    ftp.RemoveDirectory("made");
    EXPECT_FALSE(QFileInfo::exists(Root("made")));
    EXPECT_EQ(rec.count(errorAccessDenied), 1);
    EXPECT_EQ(rec.errors.size(), 1) << rec.dump().toStdString();
}

TEST_P(RealTransferTest, ListingCacheServesTheSecondListWithoutTheServer)
{
    WriteFile(Root("one.txt"), "1");
    LogIn();
    ftp.List();
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("ListingDone"); }, Wait));
    WriteFile(Root("two.txt"), "2"); // not seen: the cache answers
    rec.lines.clear();
    ftp.List();
    EXPECT_TRUE(waitUntil([&] { return rec.hasEvent("ListingDone"); }, Wait));
    EXPECT_TRUE(ftp.FromCache());
    EXPECT_EQ(ftp.FileList().Count(), 1);
    EXPECT_FALSE(rec.dump().contains(QLatin1String("infoCommand")));

    ftp.SetCache(false);
    ftp.List();
    EXPECT_TRUE(waitUntil([&] { return rec.countEvent("ListingDone") == 2; }, Wait));
    EXPECT_EQ(ftp.FileList().Count(), 2);
}

TEST_P(RealTransferTest, OpenUrlReusesTheSessionAndSwitchesServers)
{
    QDir(server.root()).mkpath(QStringLiteral("pub/中文"));
    WriteFile(Root("pub/file.txt"), "by address");
    PyFtpdServer other;
    ASSERT_TRUE(other.isRunning());
    QDir(other.root()).mkpath(QStringLiteral("elsewhere"));
    LogIn();
    const QByteArray self = "ftp://user:pass@127.0.0.1:" + QByteArray::number(server.port());

    ftp.OpenURL(self + "/pub/%E4%B8%AD%E6%96%87/");
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("DirectoryChanged") && !ftp.Busy(); }, Wait));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub/中文"));
    EXPECT_FALSE(rec.hasEvent("Quit"));

    ftp.OpenURL("ftp://user:pass@127.0.0.1:" + QByteArray::number(other.port()) + "/elsewhere");
    ASSERT_TRUE(waitUntil([&] { return rec.countEvent("DirectoryChanged") == 2 && !ftp.Busy(); }, Wait))
        << rec.dump().toStdString();
    EXPECT_TRUE(rec.hasEvent("Quit"));
    EXPECT_EQ(ftp.Port(), other.port());
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/elsewhere"));
    EXPECT_TRUE(ftp.LoggedIn());

    // An address naming a file downloads it where the handler says.
    rec.answers[needLocalFile] = {Local("by-url.txt")};
    ftp.OpenURL(self + "/pub/file.txt");
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("FileReceived") && !ftp.Busy(); }, Wait))
        << rec.dump().toStdString();
    EXPECT_EQ(ReadFile(Local("by-url.txt")), QByteArray("by address"));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/pub"));
}

TEST_P(RealTransferTest, ResumeBeyondFourGibibytes)
{
    // Sparse files: only the last kibibyte holds data.
    constexpr qint64 Offset = 5LL << 30;
    const QByteArray tail = testsupport::randomBytes(1024, 3);
    for (const QString &path : {Root("huge.bin"), Local("huge-up.bin")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.seek(Offset));
        ASSERT_EQ(f.write(tail), tail.size());
    }
    for (const QString &path : {Local("huge.bin"), Root("huge-up.bin")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(Offset));
    }
    LogIn();
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    ftp.DownloadFile("huge.bin", Local("huge.bin"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(ftp.BytesTransferred(), Offset + tail.size());
    EXPECT_EQ(QFileInfo(Local("huge.bin")).size(), Offset + tail.size());
    QFile got(Local("huge.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    ASSERT_TRUE(got.seek(Offset));
    EXPECT_TRUE(got.read(2048) == tail);

    Upload(Local("huge-up.bin"), "huge-up.bin");
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_EQ(QFileInfo(Root("huge-up.bin")).size(), Offset + tail.size());
    QFile put(Root("huge-up.bin"));
    ASSERT_TRUE(put.open(QIODevice::ReadOnly));
    ASSERT_TRUE(put.seek(Offset));
    EXPECT_TRUE(put.read(2048) == tail);
}

// Five gibibytes each way through the real server: a minute or more, so it
// runs only when BW_LARGE_TESTS is set:
//   BW_LARGE_TESTS=1 build/tests/engine_tests --gtest_filter="*FiveGibibyte*"
TEST_P(RealTransferTest, FiveGibibyteDownloadAndUpload)
{
    if (qEnvironmentVariableIsEmpty("BW_LARGE_TESTS"))
        GTEST_SKIP() << "set BW_LARGE_TESTS=1 to run";
    constexpr qint64 Size = (5LL << 30) + 12345;
    const QByteArray mark = testsupport::randomBytes(4096, 5);
    {
        QFile f(Root("five.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const qint64 at : {qint64(0), qint64(1) << 32, Size - 4096}) {
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write(mark), mark.size());
        }
    }
    LogIn();
    ftp.DownloadFile("five.bin", Local("five.bin"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(ftp.BytesTransferred(), Size);
    ftp.SetAsynchronous(false); // the upload waits for its end, however long
    ftp.UploadFile(Local("five.bin"), "five-up.bin");
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(ftp.BytesTransferred(), Size);
    for (const QString &path : {Local("five.bin"), Root("five-up.bin")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.size(), Size);
        for (const qint64 at : {qint64(0), qint64(1) << 32, Size - 4096}) {
            ASSERT_TRUE(f.seek(at));
            EXPECT_TRUE(f.read(4096) == mark) << path.toStdString() << " at " << at;
        }
    }
    QFile::remove(Local("five.bin"));
}

INSTANTIATE_TEST_SUITE_P(Modes, RealTransferTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &mode) {
                             return mode.param ? "Passive" : "Active";
                         });

// A server that sends slowly, so a download is still running when aborted.
class SlowServerTest : public RealTransferTest
{
protected:
    SlowServerTest() : RealTransferTest({QStringLiteral("--rate"), QStringLiteral("262144")}) {}
};

TEST_P(SlowServerTest, AbortedDownloadLeavesTheEngineUsable)
{
    WriteFile(Root("slow.bin"), testsupport::randomBytes(8 * 1024 * 1024, 9));
    WriteFile(Root("after.txt"), "after");
    LogIn();
    QTimer poll;
    AbortWhen(poll, ftp, [&] { return ftp.BytesTransferred() > 0; });
    ftp.DownloadFile("slow.bin", Local("slow.bin"));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(rec.hasEvent("Aborted")) << rec.dump().toStdString();
    EXPECT_TRUE(ftp.TransferOK());
    EXPECT_LT(QFileInfo(Local("slow.bin")).size(), 8 * 1024 * 1024);
    EXPECT_TRUE(ftp.Connected());

    rec.errors.clear();
    rec.lines.clear();
    ftp.DownloadFile("after.txt", Local("after.txt"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_EQ(ReadFile(Local("after.txt")), QByteArray("after"));
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, SlowServerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &mode) {
                             return mode.param ? "Passive" : "Active";
                         });

} // namespace
