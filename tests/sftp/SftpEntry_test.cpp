/*
 * Checks how SFTP directory entries become the records of FTP-style listings, and how remote paths
 * are joined and split. Each table of cases goes through ToFileInfo, JoinRemotePath,
 * RemoteParentPath or RemoteBaseName, and the whole result is compared, with the case name printed
 * when a case fails.
 */
#include "sftp/SftpEntry.h"

#include "SftpTestPrint.h"

#include <gtest/gtest.h>

using namespace sftp;

namespace {

// Flags permissions, size, times and uid/gid as present, so every field ToFileInfo reads comes
// from here. When the long name gives no owner or group, the listing shows uid 1000 and gid 100 as
// numbers.
TSftpAttributes Attributes(std::uint32_t Mode, std::uint64_t Size, std::uint32_t MTime)
{
    TSftpAttributes a;
    a.Flags = attrPermissions | attrSize | attrTimes | attrUidGid;
    a.Permissions = Mode;
    a.Size = Size;
    a.MTime = MTime;
    a.Uid = 1000;
    a.Gid = 100;
    return a;
}

} // namespace

TEST(SftpEntry, EntriesBecomeTheRecordsOfFtpListings)
{
    struct Case {
        const char *name;
        TSftpDirEntry entry;
        MFtpFileInfo expected;
    };
    // 2024-02-29 13:45:00 UTC.
    constexpr std::uint32_t leapDay = 1709214300;
    // Only the size is flagged. The mode must then come from the long name, and the date falls
    // back to the default 1/1/80 12:00. Owner and group, both bob, come from the ls-style long
    // name.
    TSftpAttributes bare;
    bare.Flags = attrSize;
    bare.Size = 5;
    // Set-id case worked through: mode 0107654 has special bits 07 (set-user, set-group, sticky)
    // over rw-, r-x and r--. A set-id bit shows as s where x is set and as S where it is not, and
    // sticky without x shows as T, giving -rwSr-sr-T. An MTime of 0 prints as the epoch,
    // 1970-01-01 00:00.
    const Case cases[] = {
        {"file with OpenSSH's long name",
         {"a b.txt", "-rw-r--r--    1 alice    staff        1234 Feb 29 13:45 a b.txt",
          Attributes(0100644, 1234, leapDay), {}},
         {"-rw-r--r--", "2024-02-29 13:45", "", "a b.txt", "1234", "", "alice", "staff"}},
        {"folder",
         {"pub", "drwxr-x---    2 alice    staff        4096 Feb 29 13:45 pub", Attributes(040750, 4096, leapDay), {}},
         {"drwxr-x---", "2024-02-29 13:45", "", "pub", "4096", "", "alice", "staff"}},
        {"link keeps its target",
         {"docs", "lrwxrwxrwx    1 alice    staff           7 Feb 29 13:45 docs -> usr/doc",
          Attributes(0120777, 7, leapDay), "usr/doc"},
         {"lrwxrwxrwx", "2024-02-29 13:45", "", "docs", "7", "-> usr/doc", "alice", "staff"}},
        {"set-id and sticky bits",
         {"run", "", Attributes(0107654, 0, 0), {}},
         {"-rwSr-sr-T", "1970-01-01 00:00", "", "run", "0", "", "1000", "100"}},
        {"a 64-bit size",
         {"huge.iso", "", Attributes(0100600, 5000000000ull, leapDay), {}},
         {"-rw-------", "2024-02-29 13:45", "", "huge.iso", "5000000000", "", "1000", "100"}},
        {"no permissions: the long name's mode, no date: the default date",
         {"x", "-r--r--r--   1 bob bob 5 Jan 01 2000 x", bare, {}},
         {"-r--r--r--", "1/1/80 12:00", "", "x", "5", "", "bob", "bob"}},
        {"a long name that is no ls line leaves owner and group to the numbers",
         {"中文 名", "中文 名", Attributes(0100644, 1, leapDay), {}},
         {"-rw-r--r--", "2024-02-29 13:45", "", "中文 名", "1", "", "1000", "100"}},
        {"device, pipe and socket kinds",
         {"tty", "", Attributes(0020620, 0, leapDay), {}},
         {"crw--w----", "2024-02-29 13:45", "", "tty", "0", "", "1000", "100"}},
        {"fifo", {"p", "", Attributes(0010644, 0, leapDay), {}},
         {"prw-r--r--", "2024-02-29 13:45", "", "p", "0", "", "1000", "100"}},
    };
    // Owner and group are taken from the long name only when it reads as an ls line (alice and
    // staff). For the Chinese name and the empty long names, the uid and gid numbers are printed
    // instead. A link's target appears as "-> target".
    for (const Case &c : cases)
        EXPECT_EQ(ToFileInfo(c.entry), c.expected) << c.name;
}

TEST(SftpEntry, RemotePaths)
{
    struct Case {
        const char *folder, *name, *joined;
    };
    // A name starting with / replaces the folder, an empty folder yields the bare name, and a
    // folder's trailing slash is not doubled.
    const Case joins[] = {
        {"/", "a", "/a"},       {"/pub", "a b", "/pub/a b"}, {"/pub/", "a", "/pub/a"},
        {"/pub", "/etc", "/etc"}, {"", "a", "a"},            {"rel", "a", "rel/a"},
    };
    for (const Case &c : joins)
        EXPECT_EQ(JoinRemotePath(c.folder, c.name), QByteArray(c.joined)) << c.folder << " + " << c.name;

    struct Split {
        const char *path, *parent, *base;
    };
    // Splitting drops a trailing slash before taking the last part. The root splits into itself
    // with an empty base, and a name with no slash has an empty parent. Multibyte UTF-8 names pass
    // through byte for byte.
    const Split splits[] = {
        {"/pub/a.txt", "/pub", "a.txt"}, {"/a", "/", "a"}, {"a", "", "a"},
        {"/pub/dir/", "/pub", "dir"},    {"/", "/", ""},  {"/中文/名 字", "/中文", "名 字"},
    };
    for (const Split &s : splits) {
        EXPECT_EQ(RemoteParentPath(s.path), QByteArray(s.parent)) << s.path;
        EXPECT_EQ(RemoteBaseName(s.path), QByteArray(s.base)) << s.path;
    }
}
