// Local files opened for transfers: through a folder's handle, never through
// a link planted there, never waiting on a pipe, socket or device; the
// temporary file of an overwrite and its rename stay in the same folder.
#include "platform/LocalFile.h"
#include "platform/LocalFolder.h"
#include "support/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Turns a path into the local 8-bit form that QFile uses for file names, so the raw POSIX calls
// below (lstat, symlink, mkfifo, bind, chmod, stat) see the same bytes Qt would.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool isLink(const QString &path)
{
    struct stat st {};
    // lstat looks at the entry itself rather than at what it points to, so a link to a missing
    // place still counts as a link; a failed lstat, as for a missing path, counts as not a link.
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A unix socket file at `path` (left behind once its descriptor is closed).
bool makeSocketFile(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = native(path);
    // sun_path must hold the name and its terminating zero, which the zero-initialised address
    // supplies, so a name as long as sun_path or longer is refused rather than cut short.
    if (size_t(name.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Binding is what creates the socket file on disk; the socket is closed on both outcomes, so
    // no descriptor is left open.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Builds the work folder with one entry of every kind: a folder, a plain file, three links and a
// pipe and a socket. The outside folder holds the "keys" file that two of the links reach, so each
// test can check that nothing outside the work folder was read into, written or created.
class LocalFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything below writes into these two folders, so the fixture stops at once if either
        // could not be made.
        ASSERT_TRUE(work.isValid() && outside.isValid());
        writeFile(outside.filePath(QStringLiteral("keys")), "the user's keys");
        QDir().mkpath(work.filePath(QStringLiteral("real")));
        writeFile(work.filePath(QStringLiteral("plain.txt")), "plain");
        // notes.txt is a link to a file outside, docs a link to the outside folder, and dangling a
        // link to a place that does not exist.
        ASSERT_EQ(::symlink(native(outside.filePath(QStringLiteral("keys"))).constData(),
                            native(work.filePath(QStringLiteral("notes.txt"))).constData()),
                  0);
        ASSERT_EQ(::symlink(native(outside.path()).constData(), native(work.filePath(QStringLiteral("docs"))).constData()),
                  0);
        ASSERT_EQ(::symlink("/no/such/place", native(work.filePath(QStringLiteral("dangling"))).constData()), 0);
        ASSERT_EQ(::mkfifo(native(work.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
        ASSERT_TRUE(makeSocketFile(work.filePath(QStringLiteral("sock"))));
        // The folder is opened once on the work folder, and every test reaches its entries through
        // this one handle.
        folder = LocalFolder::open(work.path());
        ASSERT_TRUE(folder.isOpen());
    }

    QTemporaryDir work;
    QTemporaryDir outside;
    LocalFolder folder;
};

TEST_F(LocalFolderTest, KindsAreSeenWithoutFollowingLinks)
{
    const struct {
        const char *name;
        EntryKind kind;
    } cases[] = {
        {"real", EntryKind::Folder},   {"plain.txt", EntryKind::File}, {"notes.txt", EntryKind::Link},
        {"docs", EntryKind::Link},     {"dangling", EntryKind::Link},  {"pipe", EntryKind::Other},
        {"sock", EntryKind::Other},    {"missing", EntryKind::Missing}, {"..", EntryKind::Missing},
        {"real/../plain.txt", EntryKind::Missing},
    };
    // ".." and "real/../plain.txt" both report Missing even though they exist on disk, so kindOf
    // only accepts a single name inside the folder.
    for (const auto &c : cases)
        EXPECT_EQ(folder.kindOf(QString::fromLatin1(c.name)), c.kind) << c.name;
    // "." and ".." are not listed, while links, the pipe and the socket are; the names are sorted
    // so that the check does not depend on listing order.
    QStringList names = folder.entryNames();
    names.sort();
    EXPECT_EQ(names, (QStringList {"dangling", "docs", "notes.txt", "pipe", "plain.txt", "real", "sock"}));
}

TEST_F(LocalFolderTest, SubfoldersAreNeverEnteredThroughALink)
{
    const struct {
        const char *name;
        bool create;
        bool opens;
        int error;
    } cases[] = {
        {"real", false, true, 0},
        {"new", false, false, ENOENT},
        {"new", true, true, 0},
        {"docs", true, false, ELOOP},     // a link to a folder
        {"dangling", true, false, ELOOP}, // not made where it points either
        {"notes.txt", true, false, ELOOP},
        {"plain.txt", true, false, ENOTDIR},
        {"..", true, false, EINVAL},
        {"a/b", true, false, EINVAL},
    };
    for (const auto &c : cases) {
        // The create flag makes a missing folder; a link is refused with ELOOP even when create is
        // set, as the cases show.
        const LocalFolder sub = folder.child(QString::fromLatin1(c.name), c.create);
        EXPECT_EQ(sub.isOpen(), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(sub.lastError(), c.error) << c.name;
        }
        // The path of the child is the folder's path joined with the name, whether or not it
        // opened.
        EXPECT_EQ(sub.path(), work.filePath(QString::fromLatin1(c.name))) << c.name;
    }
    EXPECT_TRUE(QFileInfo(work.filePath(QStringLiteral("new"))).isDir());
    // Creating "dangling" did not make the folder it points at.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/no/such/place")));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"keys"});
}

TEST_F(LocalFolderTest, TargetsAreOpenedOnlyAsRegularFilesOfTheFolder)
{
    const struct {
        const char *name;
        bool existing; // openExistingIn, else createNewIn
        bool opens;
        int error;
    } cases[] = {
        {"plain.txt", true, true, 0},
        {"notes.txt", true, false, ELOOP},
        {"pipe", true, false, LocalFile::NotRegularFile}, // without waiting for a writer
        {"sock", true, false, ENXIO},
        {"real", true, false, EISDIR},
        {"fresh.txt", false, true, 0},
        {"notes.txt", false, false, EEXIST},
        {"dangling", false, false, EEXIST},
        {"plain.txt", false, false, EEXIST},
    };
    for (const auto &c : cases) {
        LocalFile file;
        const QString name = QString::fromLatin1(c.name);
        // Each case starts from a new LocalFile, so an error from one case cannot leak into the
        // next.
        const bool opened = c.existing ? file.openExistingIn(folder, name) : file.createNewIn(folder, name);
        EXPECT_EQ(opened, c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(file.lastError(), c.error) << c.name << ": " << LocalFile::errorText(file.lastError()).toStdString();
        }
        if (opened) {
            EXPECT_EQ(file.write("new", 3), 3) << c.name;
        }
    }
    // The notes.txt cases wrote nothing through the link.
    EXPECT_EQ(readFile(outside.filePath(QStringLiteral("keys"))), QByteArray("the user's keys"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/no/such/place")));
    EXPECT_EQ(readFile(work.filePath(QStringLiteral("fresh.txt"))), QByteArray("new"));
    // Opening an existing file does not truncate it: "new" over the 5 bytes of "plain" overwrites
    // the first 3 and leaves "newin".
    EXPECT_EQ(readFile(work.filePath(QStringLiteral("plain.txt"))), QByteArray("newin"));
}

TEST_F(LocalFolderTest, ReadingRefusesWhatIsNotARegularFile)
{
    const struct {
        const char *name;
        bool follow;
        bool opens;
        int error;
    } cases[] = {
        {"plain.txt", false, true, 0},
        {"notes.txt", false, false, ELOOP},
        {"notes.txt", true, true, 0},
        {"docs", true, false, EISDIR},
        {"dangling", true, false, ENOENT},
        {"pipe", true, false, LocalFile::NotRegularFile},
        {"sock", true, false, ENXIO},
    };
    for (const auto &c : cases) {
        LocalFile file;
        // With follow set, a link to a file opens what it points at, but a link to a folder, a
        // dangling link, a pipe and a socket are still refused.
        EXPECT_EQ(file.openReadOnlyIn(folder, QString::fromLatin1(c.name), c.follow), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(file.lastError(), c.error) << c.name;
        }
    }
    // By path (a file the user chose): links followed, a pipe still refused.
    LocalFile byPath;
    EXPECT_TRUE(byPath.openReadOnly(work.filePath(QStringLiteral("notes.txt"))));
    char buffer[32] = {};
    // 15 is the length of "the user's keys"; the 32-byte buffer is larger, so a single read
    // returns it all.
    EXPECT_EQ(byPath.read(buffer, sizeof buffer), 15);
    EXPECT_FALSE(byPath.openReadOnly(work.filePath(QStringLiteral("pipe"))));
    EXPECT_EQ(byPath.lastError(), LocalFile::NotRegularFile);
    // An empty path does not open.
    EXPECT_FALSE(byPath.openReadOnly(QString()));
}

TEST_F(LocalFolderTest, AReplacementStaysInTheFolderAndReplacesALinkItself)
{
    ASSERT_EQ(::chmod(native(work.filePath(QStringLiteral("plain.txt"))).constData(), 0640), 0);
    for (const char *target : {"plain.txt", "notes.txt"}) {
        LocalFile temporary;
        QString name;
        // The temporary file is made in the same folder as its target, and its name is handed back
        // so that the rename below can use it.
        ASSERT_TRUE(temporary.createBesideIn(folder, QString::fromLatin1(target), &name)) << target;
        EXPECT_TRUE(name.startsWith(QLatin1Char('.') + QString::fromLatin1(target) + QLatin1Char('.'))) << name.toStdString();
        EXPECT_EQ(temporary.write("replaced", 8), 8);
        temporary.close();
        // replaceIn returns 0 when the rename succeeds, and the temporary name no longer exists
        // afterwards.
        EXPECT_EQ(LocalFile::replaceIn(folder, name, QString::fromLatin1(target)), 0) << target;
        EXPECT_FALSE(QFileInfo::exists(work.filePath(name)));
    }
    EXPECT_EQ(readFile(work.filePath(QStringLiteral("plain.txt"))), QByteArray("replaced"));
    struct stat st {};
    ASSERT_EQ(::stat(native(work.filePath(QStringLiteral("plain.txt"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's access bits";
    // The link is gone as a link; what it pointed to is untouched.
    EXPECT_FALSE(isLink(work.filePath(QStringLiteral("notes.txt"))));
    EXPECT_EQ(readFile(work.filePath(QStringLiteral("notes.txt"))), QByteArray("replaced"));
    EXPECT_EQ(readFile(outside.filePath(QStringLiteral("keys"))), QByteArray("the user's keys"));

    LocalFile::removeIn(folder, QStringLiteral("plain.txt"));
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("plain.txt"))));
}

TEST_F(LocalFolderTest, RealPathsTellInsideFromOutside)
{
    const QString root = folder.realPath();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(root, QFileInfo(work.path()).canonicalFilePath());
    LocalFile viaLink;
    ASSERT_TRUE(viaLink.openReadOnlyIn(folder, QStringLiteral("notes.txt"), true));
    // A descriptor opened through the link reports the real path of the link's target, which lies
    // outside the folder.
    const QString where = descriptorPath(viaLink.descriptor());
    EXPECT_EQ(where, QFileInfo(outside.filePath(QStringLiteral("keys"))).canonicalFilePath());
    EXPECT_FALSE(realPathInside(where, root));
    EXPECT_TRUE(realPathInside(root + QStringLiteral("/real/x"), root));
    EXPECT_TRUE(realPathInside(root, root));
    // root + "x/y" starts with the same characters as root but is a sibling, so being inside is
    // judged by whole path components.
    EXPECT_FALSE(realPathInside(root + QStringLiteral("x/y"), root)); // a sibling sharing the prefix
    EXPECT_FALSE(realPathInside(QString(), root));
    // Every absolute path is inside "/".
    EXPECT_TRUE(realPathInside(QStringLiteral("/etc"), QStringLiteral("/")));
    EXPECT_EQ(descriptorPath(-1), QString());
}

} // namespace
