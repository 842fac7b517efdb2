// The SFTP session against real servers: Debian's sshd for listings,
// transfers, key and agent logins and host keys; the paramiko password
// server for password and keyboard-interactive logins.

#include "sftp/SftpSession.h"

#include "SftpTestPrint.h"
#include "support/EventLoopWait.h"
#include "support/LocalFiles.h"
#include "support/PrintQString.h"
#include "support/SshServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace sftp;
using testsupport::OpenSshServer;
using testsupport::PasswordSshServer;
using testsupport::SshAgent;
using testsupport::SshTestKeys;

namespace {

// Bound for whole-file transfers; run() waits 30 seconds by default for everything else.
constexpr int TransferTimeoutMs = 90000;
// Large enough that a transfer is still running when the test acts on it.
constexpr qsizetype BigFileSize = 48 * 1024 * 1024;

// Answers every question synchronously from inside the Ask call and records what was asked, so
// tests can count and inspect the questions. Host keys are refused unless a test changes
// HostKeyAnswer.
class RecordingPrompter : public TSftpPrompter
{
public:
    QList<THostKeyQuestion> HostKeys;
    THostKeyAnswer HostKeyAnswer = hkaRefuse;
    // std::vector: comparing two empty QList<int> passes a null pointer to
    // memcmp in Qt 6.4, which the sanitizers report.
    std::vector<int> PassphraseAttempts;
    QList<std::optional<QByteArray>> Passphrases;  // answered in turn, then declined
    QList<TKeyboardQuestion> Keyboard;
    std::optional<QList<QByteArray>> KeyboardAnswer;

    void AskHostKey(const THostKeyQuestion &question, std::function<void(THostKeyAnswer)> answer) override
    {
        HostKeys.append(question);
        answer(HostKeyAnswer);
    }
    // Records the attempt number the session passes, starting at 1, and hands out the next queued
    // answer. An empty queue, or a queued nullopt, declines.
    void AskPassphrase(const QString &, int attempt, std::function<void(std::optional<QByteArray>)> answer) override
    {
        PassphraseAttempts.push_back(attempt);
        answer(Passphrases.isEmpty() ? std::nullopt : Passphrases.takeFirst());
    }
    // Returns the same fixed answer to every keyboard-interactive question; nullopt declines.
    void AskKeyboard(const TKeyboardQuestion &question,
                     std::function<void(std::optional<QList<QByteArray>>)> answer) override
    {
        Keyboard.append(question);
        answer(KeyboardAnswer);
    }
};

// Field 0 of a public key line is the key type and field 1 the encoded key. A missing field gives
// an empty array.
QByteArray PublicKeyField(const QString &keyFile, int field)
{
    return SshTestKeys::publicLine(keyFile).split(' ').value(field);
}

class SftpSessionTest : public ::testing::Test
{
protected:
    // Each OperationFinished signal is appended to results with its operation, in arrival order.
    // The prompter is declared before the session, so it is destroyed after it.
    SftpSessionTest()
    {
        session = std::make_unique<TSftpSession>();
        session->SetPrompter(&prompter);
        QObject::connect(session.get(), &TSftpSession::OperationFinished,
                         [this](TSftpOperation operation, const TSftpResult &result) {
                             results.append({operation, result});
                         });
    }

    // Starts an operation and waits for its one result.
    TSftpResult run(const std::function<void()> &start, int timeoutMs = 30000)
    {
        const qsizetype before = results.size();
        start();
        // The result must come later, from the event loop, never during start() itself.
        EXPECT_EQ(results.size(), before) << "a result came from inside the call";
        // On timeout a protocol-error result is made up here, so the test fails with readable text
        // instead of hanging.
        if (!testsupport::waitUntil([&] { return results.size() > before; }, timeoutMs))
            return {srProtocolError, 0, QStringLiteral("no result in time")};
        // Running the pending events after the first result lets any second result arrive, which
        // the count check then reports.
        testsupport::drainEvents();
        EXPECT_EQ(results.size(), before + 1) << "more than one result";
        return results[before].second;
    }

    // known_hosts and the host key store both live in the fixture's temporary directory, so no
    // test touches the user's files. Login defaults to the Ed25519 test key with the agent off.
    TSftpConnectSettings settingsFor(quint16 port)
    {
        TSftpConnectSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = port;
        s.User = testsupport::currentUserName();
        s.KeyFile = SshTestKeys::get().Ed25519;
        s.UseAgent = false;
        s.KnownHostsFile = local.filePath(QStringLiteral("known_hosts"));
        s.HostKeyStore = local.filePath(QStringLiteral("config/hostkeys"));
        s.TimeoutSeconds = 20;
        return s;
    }

    // The user's known_hosts holds the server's key: no question is asked.
    void knowHost(quint16 port, const QString &hostKey)
    {
        testsupport::writeFile(local.filePath(QStringLiteral("known_hosts")),
                               "[127.0.0.1]:" + QByteArray::number(port) + ' ' + PublicKeyField(hostKey, 0) + ' ' +
                                   PublicKeyField(hostKey, 1) + '\n');
    }

    // The optional change edits the default settings before connecting. s stays alive until run
    // returns, because run waits for the result.
    TSftpResult connectTo(const OpenSshServer &server, const std::function<void(TSftpConnectSettings &)> &change = {})
    {
        TSftpConnectSettings s = settingsFor(server.port());
        if (change)
            change(s);
        return run([&] { session->Connect(s); });
    }

    // sshd's log tells why a login failed (without PAM, sshd refuses a
    // locked account, one with no password set, even to a key).
    void connectOrFail(OpenSshServer &server)
    {
        ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
        knowHost(server.port(), SshTestKeys::get().HostA);
        const TSftpResult result = connectTo(server);
        ASSERT_TRUE(result.Ok()) << result.Text.toStdString() << "\n" << server.log().toStdString();
    }

    QString localPath(const QString &name) const { return local.filePath(name); }

    testsupport::CoreApplicationGuard app;
    QTemporaryDir local;
    RecordingPrompter prompter;
    std::unique_ptr<TSftpSession> session;
    QList<QPair<TSftpOperation, TSftpResult>> results;
};

// Sorted, so that comparisons do not depend on the server's listing order.
QStringList Names(const TMFtpFileInfoList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(QString::fromUtf8(list.FileName(i)));
    names.sort();
    return names;
}

// An unknown name gives a default-constructed record, so the following checks fail instead of
// indexing out of range.
MFtpFileInfo Entry(const TMFtpFileInfoList &list, const QString &name)
{
    const int index = list.IndexOfName(name.toUtf8());
    return index >= 0 ? list.GetInfo(index) : MFtpFileInfo();
}

} // namespace

TEST_F(SftpSessionTest, ListsNamesWithChineseAndSpacesAndResolvesLinks)
{
    OpenSshServer server;
    const QString root = server.root();
    testsupport::writeFile(root + QStringLiteral("/中文 文件.txt"), "abc");
    QDir(root).mkdir(QStringLiteral("目录 二"));
    // Relative link targets: one to a folder, one to a file and one to nothing.
    QFile::link(QStringLiteral("目录 二"), root + QStringLiteral("/到目录"));
    QFile::link(QStringLiteral("中文 文件.txt"), root + QStringLiteral("/到文件"));
    QFile::link(QStringLiteral("nowhere"), root + QStringLiteral("/断"));
    connectOrFail(server);
    // The current directory is reported in canonical form, so the root is compared only after its
    // symlinks are resolved.
    EXPECT_EQ(session->CurrentDirectory(), QFileInfo(root).canonicalFilePath().toUtf8());
    EXPECT_TRUE(prompter.HostKeys.isEmpty());

    const TSftpResult listed = run([&] { session->List(); });
    ASSERT_TRUE(listed.Ok()) << listed.Text.toStdString();
    // A link to a folder is listed among the folders; links to files and the broken link are
    // listed among the files.
    EXPECT_EQ(Names(session->FolderList()), (QStringList {QStringLiteral("到目录"), QStringLiteral("目录 二")}));
    EXPECT_EQ(Names(session->FileList()),
              (QStringList {QStringLiteral("中文 文件.txt"), QStringLiteral("到文件"), QStringLiteral("断")}));

    const QByteArray user = testsupport::currentUserName();
    const MFtpFileInfo file = Entry(session->FileList(), QStringLiteral("中文 文件.txt"));
    EXPECT_EQ(file.Attributes.left(1), "-");
    EXPECT_EQ(file.FileSize, "3");
    EXPECT_EQ(file.Owner, user);
    // A 16-character date such as 2024-02-29 13:45.
    EXPECT_EQ(file.ModifiedDate.size(), 16) << file.ModifiedDate.toStdString();
    EXPECT_EQ(Entry(session->FolderList(), QStringLiteral("目录 二")).Attributes.left(1), "d");
    const MFtpFileInfo linkToFolder = Entry(session->FolderList(), QStringLiteral("到目录"));
    EXPECT_EQ(linkToFolder.Attributes.left(1), "l");
    // LinkTo holds the relative target as the link stores it, prefixed with "-> ".
    EXPECT_EQ(linkToFolder.LinkTo, QStringLiteral("-> 目录 二").toUtf8());
    EXPECT_EQ(Entry(session->FileList(), QStringLiteral("到文件")).LinkTo, QStringLiteral("-> 中文 文件.txt").toUtf8());
    EXPECT_EQ(Entry(session->FileList(), QStringLiteral("断")).LinkTo, "-> nowhere");

    // Into the folder by its name, out again, and not into a file.
    ASSERT_TRUE(run([&] { session->ChangeDirectory(QStringLiteral("目录 二").toUtf8()); }).Ok());
    EXPECT_TRUE(session->CurrentDirectory().endsWith(QStringLiteral("/目录 二").toUtf8()));
    ASSERT_TRUE(run([&] { session->List(); }).Ok());
    EXPECT_EQ(session->FileList().Count() + session->FolderList().Count(), 0);
    ASSERT_TRUE(run([&] { session->ChangeDirectory(".."); }).Ok());
    EXPECT_EQ(session->CurrentDirectory(), QFileInfo(root).canonicalFilePath().toUtf8());
    // Changing into a file ends in the server's refusal, its text names the file, and the current
    // directory stays where it was.
    const TSftpResult intoFile = run([&] { session->ChangeDirectory(QStringLiteral("中文 文件.txt").toUtf8()); });
    EXPECT_EQ(intoFile.Code, srServerRefused);
    EXPECT_TRUE(intoFile.Text.contains(QStringLiteral("中文 文件.txt"))) << intoFile.Text.toStdString();
    EXPECT_EQ(session->CurrentDirectory(), QFileInfo(root).canonicalFilePath().toUtf8());
}

TEST_F(SftpSessionTest, TransfersAreByteForByteBothWays)
{
    OpenSshServer server;
    connectOrFail(server);
    struct Case {
        qsizetype size;
        const char *name;
    };
    // Around the block size, and a file that needs hundreds of requests.
    const Case cases[] = {{0, "空.bin"}, {1, "one byte"}, {32768, "block"}, {32769, "block+1"},
                          {5 * 1024 * 1024 + 77, "大 文件.bin"}};
    // Each case gets its own seed, so no two files share content and a mix-up between them would
    // show.
    quint32 seed = 1;
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QByteArray data = testsupport::randomBytes(c.size, seed++);
        testsupport::writeFile(localPath(QStringLiteral("up-") + name), data);
        const TSftpResult up = run(
            [&] { session->Upload(localPath(QStringLiteral("up-") + name), name.toUtf8()); }, TransferTimeoutMs);
        ASSERT_TRUE(up.Ok()) << c.name << ": " << up.Text.toStdString();
        // BytesTransferred counts this transfer only, starting from zero.
        EXPECT_EQ(session->BytesTransferred(), c.size) << c.name;
        EXPECT_TRUE(testsupport::readFile(server.root() + u'/' + name) == data) << c.name << " uploaded";

        const TSftpResult down = run(
            [&] { session->Download(name.toUtf8(), localPath(QStringLiteral("down-") + name)); }, TransferTimeoutMs);
        ASSERT_TRUE(down.Ok()) << c.name << ": " << down.Text.toStdString();
        EXPECT_EQ(session->BytesTransferred(), c.size) << c.name;
        // TransferSize also equals the whole file's size here.
        EXPECT_EQ(session->TransferSize(), c.size) << c.name;
        EXPECT_TRUE(testsupport::readFile(localPath(QStringLiteral("down-") + name)) == data) << c.name << " downloaded";
    }
}

TEST_F(SftpSessionTest, ResumesBothWaysFromAnOffset)
{
    OpenSshServer server;
    connectOrFail(server);
    const QByteArray data = testsupport::randomBytes(3 * 1024 * 1024 + 5, 7);
    // 1000003 is not a multiple of the 32768 block, so the resumed transfer starts inside a block.
    // The file is 3145733 bytes, leaving 2145730 to move.
    const qsizetype have = 1000003;

    // Download: the local file holds the first bytes (and one wrong byte
    // past them, which the resume replaces).
    testsupport::writeFile(server.root() + QStringLiteral("/remote.bin"), data);
    testsupport::writeFile(localPath(QStringLiteral("partial.bin")), data.left(have) + "X");
    // Resuming at `have` writes from that offset, so the stray X at index `have` is overwritten.
    TSftpResult result = run([&] { session->Download("remote.bin", localPath(QStringLiteral("partial.bin")), have); },
                             TransferTimeoutMs);
    ASSERT_TRUE(result.Ok()) << result.Text.toStdString();
    // Only the bytes past the offset are counted: 3145733 − 1000003 = 2145730.
    EXPECT_EQ(session->BytesTransferred(), data.size() - have);
    EXPECT_TRUE(testsupport::readFile(localPath(QStringLiteral("partial.bin"))) == data);

    // Upload: the remote file holds the first bytes.
    testsupport::writeFile(localPath(QStringLiteral("whole.bin")), data);
    testsupport::writeFile(server.root() + QStringLiteral("/uploaded.bin"), data.left(have));
    result = run([&] { session->Upload(localPath(QStringLiteral("whole.bin")), "uploaded.bin", have); },
                 TransferTimeoutMs);
    ASSERT_TRUE(result.Ok()) << result.Text.toStdString();
    EXPECT_EQ(session->BytesTransferred(), data.size() - have);
    EXPECT_TRUE(testsupport::readFile(server.root() + QStringLiteral("/uploaded.bin")) == data);

    // Offset 0 writes anew: a longer old file does not keep its tail.
    testsupport::writeFile(localPath(QStringLiteral("longer.bin")), data + data);
    // With no offset the local file is truncated, so twice the data shrinks to a single copy.
    ASSERT_TRUE(run([&] { session->Download("remote.bin", localPath(QStringLiteral("longer.bin"))); },
                    TransferTimeoutMs)
                    .Ok());
    EXPECT_TRUE(testsupport::readFile(localPath(QStringLiteral("longer.bin"))) == data);
}

TEST_F(SftpSessionTest, ADownloadThatCannotStartLeavesTheLocalFileAlone)
{
    OpenSshServer server;
    connectOrFail(server);
    testsupport::writeFile(server.root() + QStringLiteral("/short.bin"), "0123456789");
    struct Case {
        const char *name;
        QByteArray remote;
        qint64 offset;
        TSftpResultCode code;
        const char *textHas;
    };
    // Both cases must fail before the local file is written. The first fails by the server's
    // refusal. The second fails because offset 100 lies past the 8 bytes of "precious".
    const Case cases[] = {
        {"no such remote file", "missing.bin", 0, srServerRefused, "missing.bin"},
        {"resume past the end of the local file", "short.bin", 100, srLocalFileError, "resume offset"},
    };
    for (const Case &c : cases) {
        const QString target = localPath(QStringLiteral("keep.txt"));
        testsupport::writeFile(target, "precious");
        const TSftpResult result = run([&] { session->Download(c.remote, target, c.offset); });
        EXPECT_EQ(result.Code, c.code) << c.name << ": " << result.Text.toStdString();
        EXPECT_TRUE(result.Text.contains(QString::fromUtf8(c.textHas))) << c.name << ": " << result.Text.toStdString();
        EXPECT_EQ(testsupport::readFile(target), "precious") << c.name;
        // A failed start is not a lost connection; the session stays usable for the next case.
        EXPECT_TRUE(session->Connected()) << c.name;
    }
    // A missing remote file must leave no empty local file behind.
    const TSftpResult missing = run([&] { session->Download("missing.bin", localPath(QStringLiteral("new.txt"))); });
    EXPECT_EQ(missing.ServerStatus, fxNoSuchFile);
    EXPECT_FALSE(QFileInfo::exists(localPath(QStringLiteral("new.txt"))));
    // An upload of a local file that is not there never reaches the server.
    const TSftpResult upload = run([&] { session->Upload(localPath(QStringLiteral("absent")), "short.bin"); });
    EXPECT_EQ(upload.Code, srLocalFileError);
    EXPECT_EQ(testsupport::readFile(server.root() + QStringLiteral("/short.bin")), "0123456789");
}

TEST_F(SftpSessionTest, RemoteOperationsAndTheirFailures)
{
    OpenSshServer server;
    connectOrFail(server);
    const QString root = server.root();
    testsupport::writeFile(root + QStringLiteral("/文件 a.txt"), "hello");

    EXPECT_TRUE(run([&] { session->MakeDirectory(QStringLiteral("新 目录").toUtf8()); }).Ok());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/新 目录")).isDir());
    EXPECT_TRUE(run([&] {
                    session->Rename(QStringLiteral("新 目录").toUtf8(), QStringLiteral("改 名").toUtf8());
                }).Ok());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/改 名")).isDir());
    // 0640 grants the owner read and write and the group read. The mask compares only the nine rwx
    // bits.
    EXPECT_TRUE(run([&] { session->ChangeMode(QStringLiteral("文件 a.txt").toUtf8(), 0640); }).Ok());
    EXPECT_EQ(QFile::permissions(root + QStringLiteral("/文件 a.txt")) &
                  (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                   QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Stat leaves its answer in Attributes(). The size 5 is the length of "hello".
    ASSERT_TRUE(run([&] { session->Stat(QStringLiteral("文件 a.txt").toUtf8()); }).Ok());
    EXPECT_EQ(session->Attributes().Size, 5u);
    EXPECT_EQ(session->Attributes().Permissions & 07777, 0640u);

    struct Failure {
        const char *name;
        std::function<void()> start;
        std::uint32_t status;
        QString textHas;
    };
    // The delete case reads CurrentDirectory() while the array is built, which holds because no
    // case changes directory. Every failure must come back as srServerRefused, carrying the
    // server's status and naming the path.
    const Failure failures[] = {
        {"delete a missing file", [&] { session->DeleteFile("nothing.txt"); }, fxNoSuchFile,
         QStringLiteral("Cannot delete ") + QString::fromUtf8(session->CurrentDirectory()) + QStringLiteral("/nothing.txt")},
        {"make an existing folder", [&] { session->MakeDirectory(QStringLiteral("改 名").toUtf8()); }, fxFailure,
         QStringLiteral("改 名")},
        {"remove a missing folder", [&] { session->RemoveDirectory("gone"); }, fxNoSuchFile, QStringLiteral("gone")},
        {"rename a missing file", [&] { session->Rename("gone", "there"); }, fxNoSuchFile, QStringLiteral("gone")},
        {"change a missing file", [&] { session->ChangeMode("gone", 0600); }, fxNoSuchFile, QStringLiteral("gone")},
    };
    for (const Failure &f : failures) {
        const TSftpResult result = run(f.start);
        EXPECT_EQ(result.Code, srServerRefused) << f.name;
        EXPECT_EQ(result.ServerStatus, f.status) << f.name << ": " << result.Text.toStdString();
        EXPECT_TRUE(result.Text.contains(f.textHas)) << f.name << ": " << result.Text.toStdString();
        // A refusal leaves the session connected.
        EXPECT_TRUE(session->Connected()) << f.name;
    }

    EXPECT_TRUE(run([&] { session->DeleteFile(QStringLiteral("文件 a.txt").toUtf8()); }).Ok());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/文件 a.txt")));
    EXPECT_TRUE(run([&] { session->RemoveDirectory(QStringLiteral("改 名").toUtf8()); }).Ok());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/改 名")));
}

TEST_F(SftpSessionTest, PublicKeyLogins)
{
    OpenSshServer server;
    ASSERT_TRUE(server.isRunning());
    knowHost(server.port(), SshTestKeys::get().HostA);
    const SshTestKeys &keys = SshTestKeys::get();
    const QByteArray passphrase = QByteArray(SshTestKeys::Passphrase);
    struct Case {
        const char *name;
        QString key;
        QList<std::optional<QByteArray>> passphrases;
        bool ok;
        std::vector<int> attemptsAsked;
    };
    // attemptsAsked counts from 1. After three wrong passphrases the session stops asking, so the
    // fourth, correct one goes unused. A declined prompt ends the login after one ask.
    const Case cases[] = {
        {"ed25519", keys.Ed25519, {}, true, {}},
        {"RSA (signed with SHA-2)", keys.Rsa, {}, true, {}},
        {"passphrase asked once", keys.EncryptedEd25519, {passphrase}, true, {1}},
        {"a wrong passphrase is asked again", keys.EncryptedEd25519, {"wrong", passphrase}, true, {1, 2}},
        {"three wrong passphrases fail", keys.EncryptedEd25519, {"a", "b", "c", passphrase}, false, {1, 2, 3}},
        {"passphrase declined", keys.EncryptedEd25519, {std::nullopt}, false, {1}},
        // The server does not take it: nothing is asked.
        {"a key the server does not know", keys.Stranger, {}, false, {}},
    };
    for (const Case &c : cases) {
        prompter.PassphraseAttempts.clear();
        // The queued answers are replaced and the attempt log cleared per case, so each case
        // checks only its own asks.
        prompter.Passphrases = c.passphrases;
        const TSftpResult result = connectTo(server, [&](TSftpConnectSettings &s) { s.KeyFile = c.key; });
        EXPECT_EQ(result.Ok(), c.ok) << c.name << ": " << result.Text.toStdString();
        EXPECT_EQ(session->Connected(), c.ok) << c.name;
        EXPECT_EQ(prompter.PassphraseAttempts, c.attemptsAsked) << c.name;
        if (!c.ok) {
            EXPECT_EQ(result.Code, srAuthFailed) << c.name;
            // A failed key login names the key file in its text.
            EXPECT_TRUE(result.Text.contains(c.key)) << c.name << ": " << result.Text.toStdString();
        } else {
            EXPECT_TRUE(run([&] { session->List(); }).Ok()) << c.name;
            // Disconnect before the next case, since Connect on a connected session ends in
            // srBusy.
            EXPECT_TRUE(run([&] { session->Disconnect(); }).Ok()) << c.name;
            EXPECT_FALSE(session->Connected()) << c.name;
        }
    }
}

TEST_F(SftpSessionTest, AgentLogins)
{
    OpenSshServer server;
    SshAgent agent;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(agent.isRunning());
    knowHost(server.port(), SshTestKeys::get().HostA);
    // With KeyFile cleared, the agent at the test's own socket is the only source of keys.
    const auto viaAgent = [&](TSftpConnectSettings &s) {
        s.KeyFile.clear();
        s.UseAgent = true;
        s.AgentSocket = agent.socketPath();
    };
    // An agent without keys: nothing to log in with.
    TSftpResult result = connectTo(server, viaAgent);
    EXPECT_EQ(result.Code, srAuthFailed) << result.Text.toStdString();

    // The server refuses the stranger key. The encrypted key was handed to the agent already
    // unlocked with its passphrase.
    ASSERT_TRUE(agent.add(SshTestKeys::get().Stranger));
    ASSERT_TRUE(agent.add(SshTestKeys::get().EncryptedEd25519, QString::fromUtf8(SshTestKeys::Passphrase)));
    result = connectTo(server, viaAgent);
    ASSERT_TRUE(result.Ok()) << result.Text.toStdString();
    // The agent held the unlocked key: no passphrase was asked.
    EXPECT_TRUE(prompter.PassphraseAttempts.empty());
    EXPECT_TRUE(run([&] { session->List(); }).Ok());
}

TEST_F(SftpSessionTest, PasswordLogins)
{
    PasswordSshServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    knowHost(server.port(), SshTestKeys::get().HostA);
    testsupport::writeFile(server.root() + QStringLiteral("/名字.txt"), "x");
    // No key file, so only the password can log in.
    const auto withPassword = [&](const QByteArray &password) {
        TSftpConnectSettings s = settingsFor(server.port());
        s.KeyFile.clear();
        s.Password = password;
        return run([&] { session->Connect(s); });
    };
    TSftpResult result = withPassword("wrong");
    EXPECT_EQ(result.Code, srAuthFailed) << result.Text.toStdString();
    EXPECT_TRUE(result.Text.contains(QStringLiteral("password"))) << result.Text.toStdString();
    EXPECT_FALSE(session->Connected());
    // An empty password also ends in srAuthFailed.
    result = withPassword({});
    EXPECT_EQ(result.Code, srAuthFailed) << result.Text.toStdString();

    result = withPassword(QByteArray(PasswordSshServer::Password));
    ASSERT_TRUE(result.Ok()) << result.Text.toStdString();
    // OpenSSH's sftp-server behind the login lists its folder.
    ASSERT_TRUE(run([&] { session->List(); }).Ok());
    EXPECT_EQ(Names(session->FileList()), QStringList {QStringLiteral("名字.txt")});
}

TEST_F(SftpSessionTest, KeyboardInteractiveLogins)
{
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> prompts;
        QByteArray password;
        std::optional<QList<QByteArray>> answers;
        bool ok;
        int asked;
    };
    // Each case gives the server's prompts with their expected answers, the password in the
    // settings, the prompter's fixed reply, the outcome, and how many questions reach the
    // prompter. Where asked is 1, all the prompts arrive in that one question.
    const Case cases[] = {
        {"two questions answered", {{"Code: ", "4711"}, {"宠物: ", "猫"}}, {}, QList<QByteArray> {"4711", "猫"}, true, 1},
        {"a wrong answer", {{"Code: ", "4711"}, {"宠物: ", "猫"}}, {}, QList<QByteArray> {"4711", "狗"}, false, 1},
        {"declined", {{"Code: ", "4711"}}, {}, std::nullopt, false, 1},
        // One hidden prompt takes the password without asking.
        {"the password answers a lone hidden prompt", {{"Password: ", "secret"}}, "secret", std::nullopt, true, 0},
    };
    for (const Case &c : cases) {
        // A fresh server per case runs with that case's prompts, so each needs a known_hosts line
        // for its own port.
        PasswordSshServer server(c.prompts);
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        knowHost(server.port(), SshTestKeys::get().HostA);
        prompter.Keyboard.clear();
        prompter.KeyboardAnswer = c.answers;
        TSftpConnectSettings s = settingsFor(server.port());
        s.KeyFile.clear();
        // Not the server's password: only keyboard-interactive can succeed.
        s.Password = c.password;
        const TSftpResult result = run([&] { session->Connect(s); });
        EXPECT_EQ(result.Ok(), c.ok) << c.name << ": " << result.Text.toStdString();
        ASSERT_EQ(prompter.Keyboard.size(), c.asked) << c.name;
        if (c.asked) {
            // The first prompt's text reaches the prompter unchanged and is marked as not echoed.
            ASSERT_EQ(prompter.Keyboard[0].Prompts.size(), c.prompts.size()) << c.name;
            EXPECT_EQ(prompter.Keyboard[0].Prompts[0].Text, c.prompts[0].first) << c.name;
            EXPECT_FALSE(prompter.Keyboard[0].Prompts[0].Echo) << c.name;
        }
        // A successful case disconnects, so that the next Connect does not end in srBusy.
        if (c.ok)
            EXPECT_TRUE(run([&] { session->Disconnect(); }).Ok());
        else
            EXPECT_EQ(result.Code, srAuthFailed) << c.name;
    }
}

TEST_F(SftpSessionTest, HostKeysUnknownTrustedAndChanged)
{
    OpenSshServer server;
    ASSERT_TRUE(server.isRunning());
    const SshTestKeys &keys = SshTestKeys::get();
    const QByteArray fingerprintA = SshTestKeys::fingerprint(keys.HostA);
    const QByteArray fingerprintB = SshTestKeys::fingerprint(keys.HostB);
    // The store lies under the temporary directory; as long as it does not exist, nothing was
    // saved.
    const QString store = settingsFor(server.port()).HostKeyStore;

    // Unknown and refused: the message names the key; nothing is stored.
    TSftpResult result = connectTo(server);
    EXPECT_EQ(result.Code, srHostKeyRefused);
    EXPECT_TRUE(result.Text.contains(QString::fromLatin1(fingerprintA))) << result.Text.toStdString();
    EXPECT_FALSE(session->Connected());
    ASSERT_EQ(prompter.HostKeys.size(), 1);
    EXPECT_EQ(prompter.HostKeys[0].State, hkUnknown);
    EXPECT_EQ(prompter.HostKeys[0].KeyType, "ssh-ed25519");
    EXPECT_EQ(prompter.HostKeys[0].Fingerprint, fingerprintA);
    EXPECT_EQ(prompter.HostKeys[0].Port, server.port());
    EXPECT_FALSE(QFileInfo::exists(store));

    // Trusted once: asked again next time.
    prompter.HostKeyAnswer = hkaTrustOnce;
    // Trusting once connects and exposes the fingerprint but saves nothing.
    ASSERT_TRUE(connectTo(server).Ok());
    EXPECT_EQ(session->HostKeyFingerprint(), fingerprintA);
    ASSERT_TRUE(run([&] { session->Disconnect(); }).Ok());
    EXPECT_FALSE(QFileInfo::exists(store));

    // Trusted always: stored, and not asked again.
    prompter.HostKeyAnswer = hkaTrustAlways;
    ASSERT_TRUE(connectTo(server).Ok());
    ASSERT_TRUE(run([&] { session->Disconnect(); }).Ok());
    // Three questions so far: refused, trusted once and trusted always.
    EXPECT_EQ(prompter.HostKeys.size(), 3);
    // The store holds exactly the server's known-hosts line.
    EXPECT_EQ(testsupport::readFile(store), server.knownHostsLine() + '\n');
    prompter.HostKeyAnswer = hkaRefuse;
    // With the key stored, even a refusing prompter is not asked, so the count stays at 3.
    ASSERT_TRUE(connectTo(server).Ok());
    ASSERT_TRUE(run([&] { session->Disconnect(); }).Ok());
    EXPECT_EQ(prompter.HostKeys.size(), 3);

    // Changed: the user's known_hosts holds another key for this port. It
    // is refused whatever the answer, naming both keys.
    QFile::remove(store);
    // With the store removed, the user's known_hosts is the only record, and it now holds host B's
    // key as its single line, hence KnownAtLine 1.
    knowHost(server.port(), keys.HostB);
    prompter.HostKeyAnswer = hkaTrustAlways;
    result = connectTo(server);
    EXPECT_EQ(result.Code, srHostKeyRefused);
    EXPECT_TRUE(result.Text.contains(QString::fromLatin1(fingerprintA))) << result.Text.toStdString();
    EXPECT_TRUE(result.Text.contains(QString::fromLatin1(fingerprintB))) << result.Text.toStdString();
    ASSERT_EQ(prompter.HostKeys.size(), 4);
    EXPECT_EQ(prompter.HostKeys[3].State, hkChanged);
    EXPECT_EQ(prompter.HostKeys[3].Fingerprint, fingerprintA);
    EXPECT_EQ(prompter.HostKeys[3].KnownFingerprint, fingerprintB);
    EXPECT_EQ(prompter.HostKeys[3].KnownInFile, settingsFor(server.port()).KnownHostsFile);
    EXPECT_EQ(prompter.HostKeys[3].KnownAtLine, 1);
    EXPECT_FALSE(session->Connected());
    EXPECT_FALSE(QFileInfo::exists(store));

    // Without a prompter an unknown key is refused.
    QFile::remove(settingsFor(server.port()).KnownHostsFile);
    // known_hosts and the store are both gone, so the key is unknown and, with no one to ask,
    // refused.
    session->SetPrompter(nullptr);
    EXPECT_EQ(connectTo(server).Code, srHostKeyRefused);
}

TEST_F(SftpSessionTest, AServerThatDiesMidFileLeavesAPartialFileThatResumes)
{
    // 48 MiB, so the transfer is still running when the server is stopped.
    const QByteArray data = testsupport::randomBytes(BigFileSize, 11);
    // Each direction gets a fresh server, since the first one loses its sessions.
    for (const bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        OpenSshServer server;
        connectOrFail(server);
        const QString remote = server.root() + QStringLiteral("/big file.bin");
        const QString target = localPath(QStringLiteral("big file.bin"));
        if (download) {
            testsupport::writeFile(remote, data);
            QFile::remove(target);
            session->Download("big file.bin", target);
        } else {
            testsupport::writeFile(target, data);
            session->Upload(target, "big file.bin");
        }
        // Stalled in the middle, then gone.
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->BytesTransferred() > 0; }, TransferTimeoutMs));
        server.freezeSessions();
        server.killSessions();
        // Busy clears once the failure has been reported. The last result must then be the lost
        // connection, naming the file.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !session->Busy(); }, TransferTimeoutMs));
        ASSERT_FALSE(results.isEmpty());
        const TSftpResult failed = results.last().second;
        EXPECT_EQ(failed.Code, srConnectionLost) << failed.Text.toStdString();
        EXPECT_TRUE(failed.Text.contains(QStringLiteral("big file.bin"))) << failed.Text.toStdString();
        EXPECT_FALSE(session->Connected());

        const QByteArray partial = testsupport::readFile(download ? target : remote);
        ASSERT_GT(partial.size(), 0);
        ASSERT_LT(partial.size(), data.size());
        // The partial file must be an exact prefix of the data: differ stops at the first wrong
        // byte.
        qsizetype differ = 0;
        while (differ < partial.size() && partial[differ] == data[differ])
            ++differ;
        EXPECT_EQ(differ, partial.size()) << "partial " << partial.size() << " counted " << session->BytesTransferred();
        // A download writes only what it counted, so the sizes match. On upload the server may
        // have written bytes whose replies never arrived, so the remote file can hold more than
        // was counted.
        if (download)
            EXPECT_EQ(partial.size(), session->BytesTransferred());
        else
            EXPECT_GE(partial.size(), session->BytesTransferred());

        // A new connection resumes from what is there.
        ASSERT_TRUE(connectTo(server).Ok());
        // Resumes from the size actually found, not from BytesTransferred, which can be lower on
        // upload.
        const TSftpResult resumed =
            run([&] {
                    if (download)
                        session->Download("big file.bin", target, partial.size());
                    else
                        session->Upload(target, "big file.bin", partial.size());
                },
                TransferTimeoutMs);
        ASSERT_TRUE(resumed.Ok()) << resumed.Text.toStdString();
        EXPECT_TRUE(testsupport::readFile(download ? target : remote) == data);
        ASSERT_TRUE(run([&] { session->Disconnect(); }).Ok());
    }
}

TEST_F(SftpSessionTest, AbortKeepsTheSessionAndExactlyTheBytesCounted)
{
    OpenSshServer server;
    connectOrFail(server);
    const QByteArray data = testsupport::randomBytes(BigFileSize, 12);
    for (const bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        const QString remote = server.root() + QStringLiteral("/abort.bin");
        const QString target = localPath(QStringLiteral("abort.bin"));
        testsupport::writeFile(download ? remote : target, data);
        QFile::remove(download ? target : remote);
        // Marks where this direction's single result will land in results.
        const qsizetype before = results.size();
        if (download)
            session->Download("abort.bin", target);
        else
            session->Upload(target, "abort.bin");
        // The abort is issued while data is moving.
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->BytesTransferred() > 0; }, TransferTimeoutMs));
        session->Abort();
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() > before; }, TransferTimeoutMs));
        testsupport::drainEvents();
        // The abort yields exactly one result, srAborted, and keeps the connection.
        ASSERT_EQ(results.size(), before + 1);
        EXPECT_EQ(results.last().second.Code, srAborted) << results.last().second.Text.toStdString();
        EXPECT_TRUE(session->Connected());

        const QByteArray partial = testsupport::readFile(download ? target : remote);
        ASSERT_LT(partial.size(), data.size());
        // Unlike a lost connection, an abort leaves exactly the counted bytes in both directions,
        // and they form a prefix of the data.
        EXPECT_EQ(partial.size(), session->BytesTransferred());
        EXPECT_TRUE(partial == data.left(partial.size()));
        // The session goes on.
        EXPECT_TRUE(run([&] { session->List(); }).Ok());
    }
}

TEST_F(SftpSessionTest, EveryOperationEndsInExactlyOneResult)
{
    // Before a connection: refused, yet answered.
    TSftpResult result = run([&] { session->List(); });
    EXPECT_EQ(result.Code, srNotConnected);
    // Without a connection a download still ends in one srNotConnected result and creates no local
    // file.
    EXPECT_EQ(run([&] { session->Download("a", localPath(QStringLiteral("a"))); }).Code, srNotConnected);
    EXPECT_FALSE(QFileInfo::exists(localPath(QStringLiteral("a"))));

    // A port nobody listens on any more.
    quint16 deadPort = 0;
    {
        // The server shuts down when this block ends, leaving a port that refuses connections.
        OpenSshServer gone;
        deadPort = gone.port();
    }
    const TSftpConnectSettings nowhere = settingsFor(deadPort);
    result = run([&] { session->Connect(nowhere); });
    EXPECT_EQ(result.Code, srConnectFailed) << result.Text.toStdString();
    // The failure text names the host and port.
    EXPECT_TRUE(result.Text.contains(QStringLiteral("127.0.0.1:%1").arg(deadPort))) << result.Text.toStdString();
    EXPECT_FALSE(session->Connected());

    OpenSshServer server;
    connectOrFail(server);
    // Connect on a connected session is refused with srBusy, and the connection carries on, as the
    // download below shows.
    EXPECT_EQ(run([&] { session->Connect(settingsFor(server.port())); }).Code, srBusy) << "already connected";

    // A second operation while a transfer runs is refused; the transfer goes on.
    testsupport::writeFile(server.root() + QStringLiteral("/busy.bin"), testsupport::randomBytes(BigFileSize, 3));
    const qsizetype before = results.size();
    session->Download("busy.bin", localPath(QStringLiteral("busy.bin")));
    // List is refused at once with srBusy, so its result arrives before the download's success.
    session->List();
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() >= before + 2; }, TransferTimeoutMs));
    testsupport::drainEvents();
    ASSERT_EQ(results.size(), before + 2);
    EXPECT_EQ(results[before].first, sopList);
    EXPECT_EQ(results[before].second.Code, srBusy);
    EXPECT_EQ(results[before + 1].first, sopDownload);
    EXPECT_TRUE(results[before + 1].second.Ok()) << results[before + 1].second.Text.toStdString();

    // Disconnect during a transfer: the transfer ends aborted, then the
    // disconnect ends, each with its own result.
    const qsizetype start = results.size();
    session->Download("busy.bin", localPath(QStringLiteral("busy2.bin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->BytesTransferred() > 0; }, TransferTimeoutMs));
    // Disconnect mid-transfer: the download's srAborted comes first, then the disconnect's own
    // success.
    session->Disconnect();
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() >= start + 2; }, TransferTimeoutMs));
    testsupport::drainEvents();
    ASSERT_EQ(results.size(), start + 2);
    EXPECT_EQ(results[start].first, sopDownload);
    EXPECT_EQ(results[start].second.Code, srAborted) << results[start].second.Text.toStdString();
    EXPECT_EQ(results[start + 1].first, sopDisconnect);
    EXPECT_TRUE(results[start + 1].second.Ok());
    EXPECT_FALSE(session->Connected());
}

TEST_F(SftpSessionTest, DestroyingTheSessionDuringATransferEndsIt)
{
    OpenSshServer server;
    connectOrFail(server);
    testsupport::writeFile(server.root() + QStringLiteral("/gone.bin"), testsupport::randomBytes(BigFileSize, 5));
    const qsizetype before = results.size();
    session->Download("gone.bin", localPath(QStringLiteral("gone.bin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->BytesTransferred() > 0; }, TransferTimeoutMs));
    // Destroying the session mid-transfer must end it without any result reaching the fixture,
    // because the connection to OperationFinished goes away with the sender.
    session.reset();
    // Pending events run after the destruction, to catch any late emission.
    testsupport::drainEvents();
    // The session's last words were dropped with it.
    EXPECT_EQ(results.size(), before);
}
