// Where the runners put files and take them from: a selection whose folder
// fails after it was entered, local paths GBK cannot hold, links planted in
// a target folder, links and special files in an uploaded tree, a queue
// entry's missing local folder and trees deeper than the walk goes. Each
// case against the real pyftpdlib server, passive and active where the data
// connection matters.

#include "QueueEntryPrint.h"
#include "RunnerFixture.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace queue;
using namespace queue::runnertest;

namespace {

using testsupport::writeFile;

bool link(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

bool makeSocketFile(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool anyLineHas(const QStringList &lines, const QString &part)
{
    for (const QString &line : lines)
        if (line.contains(part))
            return true;
    return false;
}

class PlacesTest : public RunnerTest, public ::testing::WithParamInterface<bool>
{
protected:
    // Files of another user's that a planted link points at.
    QTemporaryDir outside;
};

// With a local *file* "docs" in the way, the folder docs fails after the
// engine entered /docs; readme.txt must still come from /, not /docs.
TEST_P(PlacesTest, ASelectionWhoseFolderFailsGetsTheRightBytesForTheRest)
{
    PyFtpdServer server;
    writeFile(server.root() + QStringLiteral("/docs/readme.txt"), "the readme of /docs");
    writeFile(server.root() + QStringLiteral("/readme.txt"), "the readme of /");
    LogInReal(server, GetParam());
    writeFile(local.filePath(QStringLiteral("docs")), "a file of the user's");

    runner.DownloadSelection({"docs"}, {"readme.txt"}, local.path());

    EXPECT_EQ(readFile(local.filePath(QStringLiteral("readme.txt"))), QByteArray("the readme of /"));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("docs"))), QByteArray("a file of the user's"));
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.entry(0).remotePath(), QByteArray("/docs"));
    EXPECT_EQ(queue.entry(0).status(), StatusFailed(true));
    EXPECT_EQ(ftp.CurrentDirectory(), QByteArray("/"));
    EXPECT_TRUE(anyLineHas(host.errors, local.filePath(QStringLiteral("docs")))) << host.errors.join('\n').toStdString();
}

// "다운로드" once became "????": a new folder of that name received the files
// and the entry left the queue as done.
TEST_P(PlacesTest, LocalFoldersGbkCannotHoldAreUsedAsThemselves)
{
    PyFtpdServer server;
    writeFile(server.root() + QStringLiteral("/pub/a.txt"), "file a");
    writeFile(server.root() + QStringLiteral("/pub/tree/sub/b.txt"), "file b");
    QDir().mkpath(server.root() + QStringLiteral("/in"));
    LogInReal(server, GetParam());
    const QString down = local.filePath(QString::fromUtf8("다운로드 📥"));
    const QString up = local.filePath(QString::fromUtf8("업로드"));
    QDir().mkpath(down);
    writeFile(up + QString::fromUtf8("/사진 📷.txt"), "photo");
    writeFile(local.filePath(QString::fromUtf8("노트.txt")), "note");
    ftp.ChangeDirectory("/pub");
    ftp.WaitUntilIdle();
    AddDownloadEntries(queue, false, {"tree"}, down, {"a.txt"}, ftp.CurrentDirectory(), ftp.FileList());
    AddUploadEntries(queue, false, {up}, "/in", {local.filePath(QString::fromUtf8("노트.txt"))});
    ASSERT_EQ(queue.count(), 4);

    runner.RunAllEntries();

    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(down + QStringLiteral("/a.txt")), QByteArray("file a"));
    EXPECT_EQ(readFile(down + QStringLiteral("/tree/sub/b.txt")), QByteArray("file b"));
    EXPECT_EQ(readFile(server.root() + QString::fromUtf8("/in/업로드/사진 📷.txt")), QByteArray("photo"));
    EXPECT_EQ(readFile(server.root() + QString::fromUtf8("/in/노트.txt")), QByteArray("note"));
    for (const auto &[path, bytes] : snapshot(local.path()))
        EXPECT_FALSE(path.contains(QLatin1Char('?'))) << path.toStdString();
}

// "notes.txt -> ~/.ssh/authorized_keys" and "docs -> ~/.ssh" planted in the
// folder a download goes to: nothing outside changes, and both fail visibly.
TEST_P(PlacesTest, LinksPlantedInTheTargetFolderAreNeverFollowed)
{
    PyFtpdServer server;
    writeFile(server.root() + QStringLiteral("/docs/a.txt"), "server a");
    writeFile(server.root() + QStringLiteral("/notes.txt"), "server notes");
    writeFile(server.root() + QStringLiteral("/tree/sub/b.txt"), "server b");
    writeFile(server.root() + QStringLiteral("/tree/c.txt"), "server c");
    LogInReal(server, GetParam());
    writeFile(outside.filePath(QStringLiteral("authorized_keys")), "the user's keys");
    const auto before = snapshot(outside.path());
    ASSERT_TRUE(link(outside.filePath(QStringLiteral("authorized_keys")), local.filePath(QStringLiteral("notes.txt"))));
    ASSERT_TRUE(link(outside.path(), local.filePath(QStringLiteral("docs"))));
    QDir().mkpath(local.filePath(QStringLiteral("tree")));
    ASSERT_TRUE(link(outside.path(), local.filePath(QStringLiteral("tree/sub"))));
    answer = QStringLiteral("Overwrite");

    runner.DownloadSelection({"docs"}, {"notes.txt"}, local.path());
    EXPECT_EQ(statuses(), (QStringList {StatusFailed(true), StatusFailed(true)}));
    EXPECT_EQ(questions, 0) << "no question about a link";

    queue.clear();
    queue.append(QueueEntry::make(local.path(), FolderMarker(), DownloadAction(), "/tree"));
    runner.RunAllEntries();
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.entry(0).status(), StatusFailed(true));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("tree/c.txt"))), QByteArray("server c"));

    EXPECT_EQ(snapshot(outside.path()), before);
    EXPECT_TRUE(QFileInfo(local.filePath(QStringLiteral("notes.txt"))).isSymLink());
    EXPECT_TRUE(anyLineHas(host.errors, local.filePath(QStringLiteral("docs")))) << host.errors.join('\n').toStdString();
    EXPECT_TRUE(anyLineHas(host.errors, local.filePath(QStringLiteral("tree/sub"))))
        << host.errors.join('\n').toStdString();
    EXPECT_TRUE(anyLineHas(engineErrors, local.filePath(QStringLiteral("notes.txt"))))
        << engineErrors.join('\n').toStdString();
}

// An uploaded tree: a link is sent only when what it leads to lies inside
// the tree; a linked folder is never entered; a named pipe (which once held
// the upload in open() for ever) and a socket are skipped with a log line.
TEST_P(PlacesTest, AnUploadedTreeSendsOnlyRegularFilesFromInsideIt)
{
    PyFtpdServer server;
    LogInReal(server, GetParam());
    writeFile(outside.filePath(QStringLiteral("id_rsa")), "the user's private key");
    const QString tree = local.filePath(QStringLiteral("site"));
    writeFile(tree + QStringLiteral("/index.html"), "index");
    writeFile(tree + QStringLiteral("/sub/b.txt"), "b");
    ASSERT_TRUE(link(QStringLiteral("index.html"), tree + QStringLiteral("/home.html")));
    ASSERT_TRUE(link(QStringLiteral("../index.html"), tree + QStringLiteral("/sub/up.html")));
    ASSERT_TRUE(link(outside.filePath(QStringLiteral("id_rsa")), tree + QStringLiteral("/key.txt")));
    ASSERT_TRUE(link(QStringLiteral("../") + QFileInfo(tree).fileName() + QStringLiteral("/../secret"),
                     tree + QStringLiteral("/sly.txt")));
    writeFile(local.filePath(QStringLiteral("secret")), "next to the tree, not in it");
    ASSERT_TRUE(link(outside.path(), tree + QStringLiteral("/keys")));
    ASSERT_TRUE(link(QStringLiteral("sub"), tree + QStringLiteral("/again")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(makeSocketFile(tree + QStringLiteral("/sock")));

    runner.UploadSelection({tree}, {}, "/");

    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    const std::map<QString, QByteArray> expected = {
        {"home.html", "index"}, {"index.html", "index"}, {"sub/", ""}, {"sub/b.txt", "b"}, {"sub/up.html", "index"},
    };
    EXPECT_EQ(snapshot(server.root() + QStringLiteral("/site")), expected);
    for (const char *skipped : {"pipe", "sock", "key.txt", "sly.txt", "keys", "again"})
        EXPECT_TRUE(anyLineHas(host.status + host.errors, tree + QLatin1Char('/') + QLatin1String(skipped)))
            << skipped << "\n" << (host.status + host.errors).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, PlacesTest, ::testing::Bool());

// A queue file written on Windows names "C:\dl": no folder of that name may
// appear wherever the program runs. Only an absolute path of this system is
// made when missing.
TEST_F(RunnerTest, AMissingLocalFolderIsMadeOnlyForAnAbsolutePath)
{
    PyFtpdServer server;
    writeFile(server.root() + QStringLiteral("/pub/a.txt"), "a");
    writeFile(server.root() + QStringLiteral("/pub/docs/b.txt"), "b");
    LogInReal(server);
    const QString made = local.filePath(QStringLiteral("new/deeper"));
    const struct {
        QString folder;
        bool isFolder;
        bool done;
    } cases[] = {
        {QStringLiteral("C:\\dl"), false, false},
        {QStringLiteral("C:\\dl"), true, false},
        {QStringLiteral("relative/dl"), false, false},
        {made, false, true},
        {made, true, true},
    };
    const QString previous = QDir::currentPath();
    QTemporaryDir work;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    for (const auto &c : cases)
        queue.append(QueueEntry::make(c.folder, c.isFolder ? FolderMarker() : QStringLiteral("1 KB"), DownloadAction(),
                                      c.isFolder ? QByteArray("/pub/docs") : QByteArray("/pub/a.txt")));
    host.simplified = false;

    runner.RunAllEntries();
    QDir::setCurrent(previous);

    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    ASSERT_EQ(queue.count(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(queue.entry(row).localPath(), cases[row].folder);
        EXPECT_EQ(queue.entry(row).status(), StatusFailed(false));
        EXPECT_TRUE(anyLineHas(host.errors, cases[row].folder)) << host.errors.join('\n').toStdString();
    }
    EXPECT_EQ(readFile(made + QStringLiteral("/a.txt")), QByteArray("a"));
    EXPECT_EQ(readFile(made + QStringLiteral("/docs/b.txt")), QByteArray("b"));
}

// Folders below the walk's limit are not transferred, and the entry says so.
TEST_F(RunnerTest, TreesDeeperThanTheLimitAreFailuresBothWays)
{
    PyFtpdServer server;
    writeFile(server.root() + QStringLiteral("/deep/0.txt"), "0");
    writeFile(server.root() + QStringLiteral("/deep/1/1.txt"), "1");
    writeFile(server.root() + QStringLiteral("/deep/1/2/2.txt"), "2");
    writeFile(server.root() + QStringLiteral("/deep/1/2/3/3.txt"), "3");
    const QString up = local.filePath(QStringLiteral("up"));
    writeFile(up + QStringLiteral("/1/2/3/3.txt"), "3");
    writeFile(up + QStringLiteral("/1/2/2.txt"), "2");
    QDir().mkpath(server.root() + QStringLiteral("/in"));
    LogInReal(server);
    runner.SetMaxTreeDepth(2);
    const QString down = local.filePath(QStringLiteral("down"));
    QDir().mkpath(down);
    queue.append(QueueEntry::make(down, FolderMarker(), DownloadAction(), "/deep"));
    queue.append(QueueEntry::make(up, FolderMarker(), UploadAction(), "/in"));

    runner.RunAllEntries();

    EXPECT_EQ(statuses(), (QStringList {StatusFailed(true), StatusFailed(true)}));
    EXPECT_EQ(readFile(down + QStringLiteral("/deep/1/2/2.txt")), QByteArray("2"));
    EXPECT_FALSE(QFileInfo::exists(down + QStringLiteral("/deep/1/2/3")));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/in/up/1/2/2.txt")), QByteArray("2"));
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/in/up/1/2/3")));
    EXPECT_EQ(host.errors.size(), 2) << host.errors.join('\n').toStdString();

    // Within the limit both are done.
    runner.SetMaxTreeDepth(3);
    runner.RunAllEntries();
    EXPECT_EQ(queue.count(), 0) << statuses().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(down + QStringLiteral("/deep/1/2/3/3.txt")), QByteArray("3"));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/in/up/1/2/3/3.txt")), QByteArray("3"));
}

} // namespace
