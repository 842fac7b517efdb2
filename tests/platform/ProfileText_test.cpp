// A profile read from text in memory: the file's reading rules, no writes.
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileText, ReadsAsTheFileDoesAndWritesNothing)
{
    // The text has CRLF line ends, spaces around a value, a ";" line and a value that starts with
    // "$".
    const platform::ProfileFile ini = platform::ProfileFile::fromText(
        "[Information]\r\nVERSION = 3.7 \r\n;comment=1\r\nFileSize=$10\r\n[DownLoadPath]\r\na=http://h/x=y\r\nb=\r\n");
    // The section and key match without regard to case, and the value comes back without its
    // surrounding spaces.
    EXPECT_EQ(ini.ReadString(QStringLiteral("information"), QStringLiteral("version"), QString()), QStringLiteral("3.7"));
    // "$10" reads as 16, so a leading "$" marks a hexadecimal number.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("information"), QStringLiteral("FileSize"), 0), 16);
    // A line that starts with ";" is not a key.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("information"), QStringLiteral(";comment")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("DownLoadPath")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Only the first "=" splits the key from the value, so a value may contain "=".
    EXPECT_EQ(ini.ReadString(QStringLiteral("DownLoadPath"), QStringLiteral("a"), QString()), QStringLiteral("http://h/x=y"));
    platform::ProfileFile copy = ini;
    EXPECT_FALSE(copy.WriteString(QStringLiteral("information"), QStringLiteral("version"), QStringLiteral("9")));
    EXPECT_FALSE(copy.DeleteKey(QStringLiteral("information"), QStringLiteral("version")));
    EXPECT_FALSE(copy.EraseSection(QStringLiteral("information")));
    EXPECT_EQ(copy.ReadString(QStringLiteral("information"), QStringLiteral("version"), QString()), QStringLiteral("3.7"));
    EXPECT_TRUE(platform::ProfileFile::fromText({}).ReadSection(QStringLiteral("x")).isEmpty());
}

} // namespace
