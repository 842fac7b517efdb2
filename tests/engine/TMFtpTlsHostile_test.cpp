// Protected sessions against a scripted server that does things wrong, in
// passive and active mode: data that ends without close_notify, refusals in
// the middle of a protected upload, plain text inside the protected control
// stream, and resumed transfers whose data handshake must wait for the
// transfer command.

#include "EngineTestKit.h"

#include "engine/FtpCache.h"
#include "support/TlsFtpServer.h"
#include "support/TlsTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace enginetest;
using testsupport::TlsFtpServer;
using testsupport::waitUntil;

namespace {

constexpr int WaitMs = 20000;

class TlsHostileTest : public ::testing::TestWithParam<bool>, protected enginetest::LocalFiles
{
protected:
    void SetUp() override
    {
        const testsupport::TestCertificate certificate =
            testsupport::makeSelfSignedCertificate(QStringLiteral("localhost"));
        ASSERT_FALSE(certificate.isNull());
        server = std::make_unique<TlsFtpServer>(certificate);
        ASSERT_TRUE(server->isRunning());
        SetUpForTest(ftp, server->port());
        ftp.SetTlsMode(tlsExplicit);
        ftp.SetTrustStorePath(work.filePath(QStringLiteral("TrustedCerts.txt")));
        ftp.SetCacheFolder(work.filePath(QStringLiteral("cache")));
        ftp.SetPassive(GetParam());
        ftp.SetAsynchronous(false);
        rec.attach(ftp);
        rec.answers[needCertificateTrust] = {QStringLiteral("Trust")};
        ftp.Login();
        ASSERT_TRUE(WaitLoginOver(ftp, rec, WaitMs));
        ASSERT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
        Clear();
    }

    void Clear()
    {
        rec.lines.clear();
        rec.infos.clear();
        rec.errors.clear();
    }
    QStringList ErrorLines() const { return rec.lines.filter(QRegularExpression(QStringLiteral("^error "))); }
    QString Local(const char *name) const { return local.filePath(QString::fromLatin1(name)); }
    QStringList LocalNames() const
    {
        return QDir(local.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    bool WaitIdleAfter(const char *event)
    {
        return waitUntil([&] { return rec.hasEvent(event) && !ftp.Busy(); }, WaitMs);
    }

    testsupport::CoreApplicationGuard app;
    QTemporaryDir work;
    QTemporaryDir local;
    std::unique_ptr<TlsFtpServer> server;
    TMFtp ftp;
    Recorder rec;
};

INSTANTIATE_TEST_SUITE_P(Modes, TlsHostileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &row) {
                             return row.param ? "Passive" : "Active";
                         });

// Without close_notify the end of protected data cannot be told from a cut
// connection: with no size to check, the download is incomplete, replaces
// nothing and keeps what came for a resume. With the size known and
// reached, the file is whole and the log says how it ended.
TEST_P(TlsHostileTest, DownloadEndingWithoutCloseNotify)
{
    const QByteArray bytes = testsupport::randomBytes(300000, 31);
    const QString incomplete = QStringLiteral(
        "error errorDataConnection Transfer incomplete: the TLS data connection ended without close_notify after "
        "300000 bytes, and the size of the file is not known");
    const struct {
        const char *name;
        QByteArray preliminary;
        bool closeNotify;
        bool oldFile;
        bool ok;
        QString line; // the error, or the note
        QByteArray local;
    } cases[] = {
        {"no size, old file", "150 Sending.\r\n", false, true, false, incomplete, "old contents"},
        {"no size, new file", "150 Sending.\r\n", false, false, false, incomplete, bytes},
        {"size known", "150 Sending f (300000 bytes).\r\n", false, true, true,
         QStringLiteral("info infoNote The server ended the TLS data connection without close_notify; all 300000 bytes "
                        "announced have arrived"),
         bytes},
        {"close_notify", "150 Sending.\r\n", true, true, true, {}, bytes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        QFile::remove(Local("f"));
        if (c.oldFile)
            Write(Local("f"), "old contents");
        rec.answers[needResumeDecision] = {QStringLiteral("Overwrite")};
        TlsFtpServer::Data data;
        data.preliminary = c.preliminary;
        data.data = bytes;
        data.closeNotify = c.closeNotify;
        server->setData("RETR", data);
        ftp.DownloadFile("f", Local("f"));
        EXPECT_EQ(ftp.TransferOK(), c.ok) << rec.dump().toStdString();
        EXPECT_TRUE(Read(Local("f")) == c.local) << Read(Local("f")).size();
        EXPECT_EQ(LocalNames(), QStringList {QStringLiteral("f")}) << "no temporary file left";
        if (c.ok) {
            EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
            EXPECT_EQ(rec.count(infoNote), c.line.isEmpty() ? 0 : 1) << rec.dump().toStdString();
            if (!c.line.isEmpty()) {
                EXPECT_TRUE(rec.has(c.line)) << rec.dump().toStdString();
            }
        } else {
            EXPECT_EQ(ErrorLines(), QStringList {c.line});
        }
        EXPECT_TRUE(ftp.Connected());
    }
}

TEST_P(TlsHostileTest, ListingCutWithoutCloseNotifyIsReportedAndNotCached)
{
    QByteArray lines;
    for (int i = 0; i < 10000; ++i)
        lines += "-rw-r--r-- 1 u g 5 Jan 01  2020 file" + QByteArray::number(i) + "\r\n";
    const QString cacheFile = QString::fromLocal8Bit(ftpcache::CacheFilePath(
        ftp.CacheFolder(), QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("user"), "/", ftpcache::Files));

    // Cut in the middle of the last line: "file999" of "file9999".
    TlsFtpServer::Data cut;
    cut.data = lines.left(lines.size() - 3);
    cut.closeNotify = false;
    server->setData("LIST", cut);
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("ListingDone")) << rec.dump().toStdString();
    EXPECT_EQ(ErrorLines(), QStringList {QStringLiteral(
                                "error errorDataConnection Listing incomplete: the TLS data connection ended without "
                                "close_notify")});
    EXPECT_EQ(ftp.FileList().Count(), 9999);
    EXPECT_EQ(ftp.FileList().FileName(9998), QByteArrayView("file9998"));
    EXPECT_FALSE(QFile::exists(cacheFile));

    Clear();
    TlsFtpServer::Data whole;
    whole.data = lines;
    server->setData("LIST", whole);
    ftp.List();
    ASSERT_TRUE(WaitIdleAfter("ListingDone")) << rec.dump().toStdString();
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.dump().toStdString();
    EXPECT_EQ(ftp.FileList().Count(), 10000);
    EXPECT_TRUE(QFile::exists(cacheFile));
}

TEST_P(TlsHostileTest, RefusedProtectedUploadGivesTheServersReply)
{
    Write(Local("up"), testsupport::randomBytes(20000, 2));
    TlsFtpServer::Data full;
    full.upload = true;
    full.final = "552 Disk full.\r\n";
    server->setData("STOR", full);
    ftp.UploadFile(Local("up"), "up");
    EXPECT_FALSE(ftp.TransferOK());
    EXPECT_EQ(ErrorLines(), QStringList {QStringLiteral("error errorAccessDenied 552 Disk full.")})
        << rec.dump().toStdString();
    EXPECT_EQ(server->uploaded().size(), 20000);
    EXPECT_TRUE(ftp.Connected());
}

// The client ends the protected stream itself when a record makes no
// sense; the error says so instead of blaming the server for a reset.
TEST_P(TlsHostileTest, PlainTextInsideTheProtectedControlStream)
{
    server->setPlainReply("CWD", "250 Directory changed.\r\n");
    ftp.ChangeDirectory("/pub");
    ASSERT_TRUE(waitUntil([&] { return rec.hasEvent("Quit") && !ftp.Busy(); }, WaitMs)) << rec.dump().toStdString();
    const QStringList errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1) << rec.dump().toStdString();
    EXPECT_TRUE(errors.first().startsWith(QLatin1String("error errorServerRefused TLS protocol error (")))
        << errors.first().toStdString();
}

// Resumed transfers both ways: the data connection's handshake, which waits
// for RETR or STOR behind the answer to REST, resumes the control
// connection's session. (The real server's test shows the wait.)
TEST_P(TlsHostileTest, ResumedTransfersResumeTheControlSession)
{
    const QByteArray whole = testsupport::randomBytes(200000, 8);
    rec.answers[needResumeDecision] = {QStringLiteral("Resume")};
    server->setReply("SIZE", "213 200000\r\n");
    TlsFtpServer::Data rest;
    rest.data = whole.mid(50000);
    server->setData("RETR", rest);
    Write(Local("f"), whole.left(50000));
    ftp.DownloadFile("f", Local("f"));
    EXPECT_TRUE(ftp.TransferOK()) << rec.dump().toStdString();
    EXPECT_TRUE(Read(Local("f")) == whole);

    server->setReply("SIZE", "213 50000\r\n");
    TlsFtpServer::Data take;
    take.upload = true;
    server->setData("STOR", take);
    ftp.UploadFile(Local("f"), "f");
    EXPECT_TRUE(server->uploaded() == whole.mid(50000));

    const QList<QByteArray> commands = server->commands();
    EXPECT_TRUE(commands.contains("REST 50000"));
    EXPECT_TRUE(commands.contains("RETR f"));
    EXPECT_TRUE(commands.contains("STOR f"));
    EXPECT_TRUE(server->dataSessionsReused());
    EXPECT_EQ(server->dataConnections(), 2);
}

} // namespace
