/*
 * Tests of the FTP listing cache: how a server, port, user and folder become a cache file name,
 * how SaveCache and LoadCache write and read a listing, how expiry is judged from the file's
 * modification date, and how EmptyFolder and PrepareFolder treat the cache folder. Each file test
 * works in its own QTemporaryDir, so no test sees another's files. LoadCache takes the list to
 * fill, an expiry in days and today's date as a yyyymmdd number. The tests set a file's date with
 * utime to control its age.
 */
#include "engine/FtpCache.h"

#include "support/PrintQString.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace ftpcache;

namespace {

TEST(CacheKey, NamesOfTheCacheFiles)
{
    // A trailing slash on the folder is not doubled, so "/c" and "/c/" give the same path.
    // "anonymous" and "Anonymous" both leave the user out of the name. The kind picks the suffix:
    // Folders gives ".cached" and Files gives ".cachef".
    EXPECT_EQ(CacheFilePath("/c", "10.1.2.3", 21, "anonymous", "/pub/x", Folders),
              QByteArray("/c/10.1.2.3[21]-%2Fpub%2Fx.cached"));
    EXPECT_EQ(CacheFilePath("/c/", "10.1.2.3", 21, "Anonymous", "/pub/x", Files),
              QByteArray("/c/10.1.2.3[21]-%2Fpub%2Fx.cachef"));
    // "FTP" also leaves the user out, like "anonymous".
    EXPECT_EQ(CacheKey("h", 21, "FTP", "/"), QByteArray("h[21]-%2F"));
    EXPECT_EQ(CacheKey("h", 2121, "bob", "/a:b\\c*d?\"e%f"), QByteArray("h[2121]-(bob)-%2Fa%3Ab%5Cc%2Ad%3F%22e%25f"));
    // Bytes at 0x80 and above, and plain spaces, pass through unescaped.
    EXPECT_EQ(CacheKey("h", 21, "bob", "/\xd6\xd0 x"), QByteArray("h[21]-(bob)-%2F\xd6\xd0 x"));
    // Control bytes and < > | are escaped too: tab gives %09 and DEL gives %7F.
    EXPECT_EQ(CacheKey("h", 21, "bob", QByteArray("/a\tb\x7f<>|")), QByteArray("h[21]-(bob)-%2Fa%09b%7F%3C%3E%7C"));
}

// Distinct servers, users and folders never share a cache file.
TEST(CacheKey, DistinctFoldersNeverShareAFile)
{
    // Each entry imitates another's key: a separator such as "(bob)-", "[21]-" or ")-(" planted in
    // a server, user or folder; a pre-escaped "%2F"; or two long folders that differ only in their
    // last byte.
    const struct {
        const char *server;
        const char *user;
        QByteArray directory;
    } places[] = {
        {"h", "bob", "/a/b"},       {"h", "bob", "/a-b"},        {"h", "bob", "/a%2Fb"},
        {"h", "bob", "/a\\b"},      {"h", "bob", "/a:b"},        {"h", "bob", "/a~b"},
        {"h", "bob", "/a?b"},       {"h", "anonymous", "(bob)-/a/b"}, {"h", "bob)-(x", "/a"},
        {"h", "bob", ")-(x)-/a"},   {"h[21]-x", "anonymous", "/"}, {"h", "anonymous", "]-x/"},
        {"h", "bob", "/" + QByteArray(300, 'a')}, {"h", "bob", "/" + QByteArray(299, 'a') + "b"},
    };
    QSet<QByteArray> keys;
    for (const auto &p : places) {
        const QByteArray key = CacheKey(QString::fromLatin1(p.server), 21, QString::fromLatin1(p.user), p.directory);
        EXPECT_TRUE(!keys.contains(key)) << key.constData();
        keys.insert(key);
        // The 7 bytes are left for ".cached" or ".cachef", and 255 bytes is the usual limit for a
        // file name. A 300-byte folder must therefore be shortened and still stay distinct from
        // its 299+"b" neighbour.
        EXPECT_LE(key.size() + 7, 255) << "fits a file name";
        // Without a '/', the key names a single file inside the cache folder.
        EXPECT_FALSE(key.contains('/'));
    }
    EXPECT_EQ(CacheKey("h", 21, "ftp", "/x"), CacheKey("h", 21, "anonymous", "/x")) << "both anonymous";
}

// One entry has a space in its name, a size above 32 bits (5368709120 > 4294967295) and empty
// fields; the other has non-ASCII bytes in its name and a link target.
TMFtpFileInfoList SampleList()
{
    TMFtpFileInfoList list;
    list.Add("a b.txt", "-rw-r--r--", "Jan 01 2020", "5368709120", "", "u", "g", "");
    list.Add("\xd6\xd0", "lrwxrwxrwx", "Feb 02 10:00", "7", "target", "", "", "desc");
    return list;
}

class CacheFileTest : public ::testing::Test
{
protected:
    QByteArray Path(const char *name) const { return QFile::encodeName(dir.path()) + '/' + name; }
    static void SetDate(const QByteArray &path, const QDate &date)
    {
        // Noon keeps the stamp well inside the given local day.
        const qint64 t = QDateTime(date, QTime(12, 0)).toSecsSinceEpoch();
        const utimbuf times {time_t(t), time_t(t)};
        ::utime(path.constData(), &times);
    }
    // Gives yyyymmdd, for example 31 Jan 2024 gives 20240131.
    static int Number(const QDate &d) { return d.year() * 10000 + d.month() * 100 + d.day(); }
    QTemporaryDir dir;
};

TEST_F(CacheFileTest, SavedListReadsBackEqual)
{
    const TMFtpFileInfoList saved = SampleList();
    ASSERT_TRUE(SaveCache(Path("x.cachef"), saved));
    QFile file(QString::fromLocal8Bit(Path("x.cachef")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is the entry count followed by each entry's eight fields, each on its own
    // CRLF-ended line, with empty fields as empty lines.
    EXPECT_TRUE(file.readAll().startsWith("2\r\na b.txt\r\n-rw-r--r--\r\nJan 01 2020\r\n5368709120\r\n\r\nu\r\ng\r\n\r\n"));
    TMFtpFileInfoList loaded;
    ASSERT_TRUE(LoadCache(Path("x.cachef"), loaded, 0, TodayNumber()));
    ASSERT_EQ(loaded.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(loaded.GetInfo(i), saved.GetInfo(i));
}

TEST_F(CacheFileTest, ExpiryCountsDateNumbers)
{
    ASSERT_TRUE(SaveCache(Path("e.cachef"), SampleList()));
    SetDate(Path("e.cachef"), QDate(2024, 1, 30));
    TMFtpFileInfoList list;
    // Expiry compares date numbers, not days. The file is dated 20240130: 20240131 - 20240130 = 1
    // is within 7, but 20240201 - 20240130 = 71 is past 7, even though only two days lie between.
    // An expiry of 0 never expires.
    EXPECT_TRUE(LoadCache(Path("e.cachef"), list, 7, Number(QDate(2024, 1, 31))));
    EXPECT_FALSE(LoadCache(Path("e.cachef"), list, 7, Number(QDate(2024, 2, 1))));
    EXPECT_TRUE(LoadCache(Path("e.cachef"), list, 0, Number(QDate(2030, 1, 1))));
}

TEST_F(CacheFileTest, DamagedOrMissingFilesReadAsMisses)
{
    TMFtpFileInfoList list = SampleList();
    EXPECT_FALSE(LoadCache(Path("missing.cachef"), list, 0, 0));
    // The damaged files are empty, have a non-numeric count, have a count of 3 with too few lines,
    // have a negative count, or have a count past any sane size.
    const QList<QByteArray> damaged = {"", "x\r\n", "3\r\na\r\nb\r\n", "-1\r\n", "99999999999\r\n"};
    for (const QByteArray &text : damaged) {
        QFile file(QString::fromLocal8Bit(Path("d.cachef")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_FALSE(LoadCache(Path("d.cachef"), list, 0, 0)) << text.constData();
        EXPECT_EQ(list.Count(), 2) << "a failed read leaves the list alone";
    }
}

// A CR inside a name would split it across lines in the CRLF format, so the save is refused and
// the good file already written there is removed too.
TEST_F(CacheFileTest, NameWithALineBreakIsNotStored)
{
    TMFtpFileInfoList list = SampleList();
    list.Add("evil\rname", "", "", "", "", "", "", "");
    ASSERT_TRUE(SaveCache(Path("n.cachef"), SampleList()));
    EXPECT_FALSE(SaveCache(Path("n.cachef"), list));
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(Path("n.cachef"))));
}

TEST_F(CacheFileTest, EmptyFolderRemovesOnlyCacheFiles)
{
    // The non-ASCII file name checks that EmptyFolder deletes by raw bytes.
    ASSERT_TRUE(SaveCache(Path("a\xd6\xd0.cached"), SampleList()));
    ASSERT_TRUE(SaveCache(Path("b.cachef"), SampleList()));
    QFile other(dir.filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EmptyFolder(dir.path());
    struct stat st {};
    // A failing stat means the file is gone.
    EXPECT_NE(::stat(Path("a\xd6\xd0.cached").constData(), &st), 0);
    EXPECT_NE(::stat(Path("b.cachef").constData(), &st), 0);
    EXPECT_TRUE(other.exists());
}

// Another user of the computer plays its part through links planted where
// the cache writes: nothing is written or read through them.
TEST_F(CacheFileTest, PlantedLinksAreNotFollowed)
{
    const QByteArray victim = QFile::encodeName(dir.filePath(QStringLiteral("authorized_keys")));
    {
        QFile f(QString::fromLocal8Bit(victim));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ssh-ed25519 AAAA mine\n");
    }
    // A link sits under the cache file's name and points outside the cache, so the save must fail
    // and leave the target's contents as they were.
    ASSERT_EQ(::symlink(victim.constData(), Path("h[21]-%2F.cachef").constData()), 0);
    EXPECT_FALSE(SaveCache(Path("h[21]-%2F.cachef"), SampleList()));
    QFile f(QString::fromLocal8Bit(victim));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ssh-ed25519 AAAA mine\n"));

    // A link to a well-formed cache file is not read either.
    ASSERT_TRUE(SaveCache(Path("real.cached"), SampleList()));
    ASSERT_EQ(::symlink(Path("real.cached").constData(), Path("h[21]-%2F.cached").constData()), 0);
    TMFtpFileInfoList list;
    // Loading through a link fails even when the target is well formed, and the list stays empty.
    EXPECT_FALSE(LoadCache(Path("h[21]-%2F.cached"), list, 0, 0));
    EXPECT_EQ(list.Count(), 0);

    // Emptying the folder removes the links, not what they point at.
    EmptyFolder(dir.path());
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(victim)));
    struct stat st {};
    // lstat looks at the link itself, which must be gone while its target stays.
    EXPECT_NE(::lstat(Path("h[21]-%2F.cachef").constData(), &st), 0);
}

TEST_F(CacheFileTest, FilesAndFolderAreTheOwnersAlone)
{
    const QByteArray folder = Path("cache/FtpTempFile");
    // PrepareFolder also creates the missing parent "cache", and both folders get mode 0700.
    ASSERT_TRUE(PrepareFolder(QString::fromLocal8Bit(folder)));
    struct stat st {};
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(Path("cache").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder and a file an older version left open to everyone.
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/h[21]-%2F.cachef";
    ASSERT_EQ(::close(::open(file.constData(), O_WRONLY | O_CREAT, 0644)), 0);
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    // Preparing again narrows an existing 0755 folder to 0700. Saving over a 0644 file leaves it
    // at 0600.
    ASSERT_TRUE(PrepareFolder(QString::fromLocal8Bit(folder)));
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(SaveCache(file, SampleList()));
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CacheFileTest, ALinkInThePlaceOfTheFolderIsNotUsed)
{
    const QByteArray elsewhere = Path("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.constData(), 0755), 0);
    const QByteArray folder = Path("FtpTempFile");
    ASSERT_EQ(::symlink(elsewhere.constData(), folder.constData()), 0);
    // When the folder path is a link to another directory, PrepareFolder refuses it, no cache file
    // appears in the target, and the target's 0755 mode is not tightened.
    EXPECT_FALSE(PrepareFolder(QString::fromLocal8Bit(folder)));
    EXPECT_FALSE(SaveCache(folder + "/h[21]-%2F.cachef", SampleList()));
    struct stat st {};
    EXPECT_NE(::stat((elsewhere + "/h[21]-%2F.cachef").constData(), &st), 0);
    ASSERT_EQ(::stat(elsewhere.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the link's target keeps its rights";
}

} // namespace
