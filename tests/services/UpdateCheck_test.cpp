/*
 * Checks the self-update pieces one at a time: where the service addresses come from, how a
 * version description is read and judged, which download addresses are usable, and how a
 * downloaded file is verified and put in place. File cases run inside a QTemporaryDir and use the
 * UpdateSupport helpers writeFile, readFile, description, fakeProgram and referenceProgram.
 * VerifyDownload and UpdateDownload work on an open file handle, so the checks cover the bytes
 * actually written rather than whatever a name points to later. The last test covers the shell
 * quoting that ReplacementScript uses to embed paths.
 */
#include "services/ServiceConfig.h"
#include "services/UpdateCheck.h"

#include "../support/PrintQString.h"
#include "UpdateSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace services;
using namespace updatetest;

TEST(ServiceAddress, FromConfigOnly)
{
    QTemporaryDir dir;
    // All cases share this one file, and each case overwrites or deletes the same key.
    platform::ProfileFile ini(dir.filePath(QStringLiteral("Config.ini")));
    // No default: whoever listens on an address nobody chose must not be
    // asked for updates.
    const struct { const char *stored; const char *base; const char *url; } cases[] = {
        {nullptr, "", ""},
        {"", "", ""},
        {"  ", "", ""},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000", "http://127.0.0.1:9000/update/version.txt"},
        {"https://up.example.net/ftp/", "https://up.example.net/ftp/", "https://up.example.net/ftp/update/version.txt"},
        {" http://[::1]:81 ", "http://[::1]:81", "http://[::1]:81/update/version.txt"},
        {"ftp://127.0.0.1", "", ""},
        {"file:///etc", "", ""},
        {"127.0.0.1:8080", "", ""},
        {"http://", "", ""},
    };
    for (const auto &c : cases) {
        // A null stored value removes the key, which covers the case where no address is
        // configured at all.
        if (c.stored)
            ini.WriteString(QStringLiteral("service"), QStringLiteral("updateserver"), QString::fromUtf8(c.stored));
        else
            ini.DeleteKey(QStringLiteral("Service"), QStringLiteral("UpdateServer"));
        const QUrl base = ServiceBase(ini, UpdateServerKey);
        EXPECT_EQ(base.toString(), QString::fromUtf8(c.base)) << (c.stored ? c.stored : "(none)");
        // The base's own path is kept, so .../ftp/ plus the version path gives
        // .../ftp/update/version.txt.
        EXPECT_EQ(ServiceUrl(base, VersionPath).toString(), QString::fromUtf8(c.url));
    }
    // The two services are set apart; neither has a default.
    EXPECT_TRUE(ServiceBase(ini, FeedbackServerKey).isEmpty());
    ini.WriteString(QStringLiteral("Service"), QStringLiteral("FeedbackServer"), QStringLiteral("http://127.0.0.1:7"));
    EXPECT_EQ(ServiceUrl(ServiceBase(ini, FeedbackServerKey), FeedbackPath).toString(),
              QStringLiteral("http://127.0.0.1:7/feedback/addinfo.asp"));
}

TEST(VersionDescription, Reading)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("version.ini"));
    // Sixty-four hex characters is the text length of a SHA-256 digest, so the first description
    // case carries a well-formed checksum.
    const QByteArray sha(64, 'a');
    const struct {
        QByteArray text;
        bool readable;
        const char *version;
        qint64 size;
        bool haveSha;
        bool shaMalformed;
        int addresses;
    } cases[] = {
        {description("3.7", 1234, sha, {"http://a/p", "http://b/p"}), true, "3.7", 1234, true, false, 2},
        {description("3.6", 10, {}, {"http://a/p"}), true, "3.6", 10, false, false, 1},
        {"[information]\nversion=4.0 beta\nFileSize=abc\nSHA256=xyz\n", true, "4.0 beta", -1, false, true, 0},
        {"[INFORMATION]\nVERSION=4\nfilesize= 77 \n[downloadpath]\nx=http://h/a=b\n", true, "4", 77, false, false, 1},
        {"FileSize=12\n", true, "", -1, false, false, 0},
        {"\x01\x02 not an ini", true, "", -1, false, false, 0},
        {"", false, "", -1, false, false, 0},
    };
    // A malformed file size reads as -1. A non-hex SHA256 leaves sha256 empty but sets
    // sha256Malformed. Section and key names match in any case, and values are trimmed, so " 77 "
    // gives 77. A file with no usable content still reads, with an empty version; only an empty or
    // missing file is unreadable.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(writeFile(path, c.text));
        VersionDescription d;
        ASSERT_EQ(ReadVersionDescription(path, &d), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(d.version, QString::fromUtf8(c.version));
        EXPECT_EQ(d.fileSize, c.size);
        EXPECT_EQ(!d.sha256.isEmpty(), c.haveSha);
        EXPECT_EQ(d.sha256Malformed, c.shaMalformed);
        EXPECT_EQ(d.addresses.size(), c.addresses);
    }
    VersionDescription d;
    EXPECT_FALSE(ReadVersionDescription(dir.filePath(QStringLiteral("missing.ini")), &d));
    // Only the text after the first '=' is the address.
    ASSERT_TRUE(writeFile(path, "[DownLoadPath]\nx=http://h/a=b\n"));
    ASSERT_TRUE(ReadVersionDescription(path, &d));
    EXPECT_EQ(d.addresses, QStringList{QStringLiteral("http://h/a=b")});
}

// Only a higher version is offered: an older one (a downgrade to a build
// with known faults) or an unreadable one never is.
TEST(VersionDescription, NewVersionIsAHigherOne)
{
    // Versions are compared as dot-separated numbers against a current version that compares equal
    // to 3.6. 3.60 and 3.10 are higher because 60 and 10 exceed 6, 3.6.1 is higher, and 3.6.0
    // equals 3.6. Anything other than digits and single dots is refused, as are leading zeros,
    // empty parts, surrounding spaces, signs and 99999999999.
    const struct { const char *version; bool isNew; } cases[] = {
        {"3.6", false}, {"3.7", true}, {"3.60", true}, {"3.10", true}, {"4", true}, {"3.6.1", true},
        {"3.6.0", false}, {"3.5", false}, {"3.5.99", false}, {"2.99", false}, {"03.6", false}, {"3.06", false},
        {"3.6 ", false}, {"", false}, {"V3.7", false}, {"3.7-beta", false}, {"3..7", false}, {".7", false},
        {"3.7.", false}, {"99999999999", false}, {"-3.7", false},
    };
    for (const auto &c : cases) {
        VersionDescription d;
        d.version = QString::fromUtf8(c.version);
        EXPECT_EQ(IsNewVersion(d), c.isNew) << '"' << c.version << '"';
    }
    EXPECT_TRUE(IsHigherVersion(QStringLiteral("1.10"), QStringLiteral("1.9")));
    EXPECT_FALSE(IsHigherVersion(QStringLiteral("1.9"), QStringLiteral("1.10")));
    // An unreadable version on either side means not higher.
    EXPECT_FALSE(IsHigherVersion(QStringLiteral("2"), QStringLiteral("x")));
}

TEST(VersionDescription, Problems)
{
    const QUrl base(QStringLiteral("http://127.0.0.1:8080"));
    VersionDescription good;
    good.version = QStringLiteral("3.7");
    good.fileSize = 100;
    good.addresses = {QStringLiteral("http://127.0.0.1/p")};
    good.sha256 = QByteArray(32, '\x11');
    // good passes every check; each case below breaks one field of a copy to produce that field's
    // problem.
    EXPECT_EQ(CheckDescription(good, base), DescriptionProblem::None);

    VersionDescription d = good;
    d.fileSize = 0;
    EXPECT_EQ(CheckDescription(d, base), DescriptionProblem::NoFileSize);
    d = good;
    // -1 is what ReadVersionDescription leaves for an unreadable size, and it counts the same as
    // zero.
    d.fileSize = -1;
    EXPECT_EQ(CheckDescription(d, base), DescriptionProblem::NoFileSize);
    d = good;
    d.addresses.clear();
    EXPECT_EQ(CheckDescription(d, base), DescriptionProblem::NoAddress);
    d.addresses = {QStringLiteral("ftp://h/p"), QStringLiteral("file:///bin/sh"), QStringLiteral("http://")};
    // Addresses that are present but none of them usable count the same as no address at all.
    EXPECT_EQ(CheckDescription(d, base), DescriptionProblem::NoAddress);
    d = good;
    d.sha256Malformed = true;
    EXPECT_EQ(CheckDescription(d, base), DescriptionProblem::BadChecksum);
    // The signature covers the program file only through its checksum.
    d = good;
    d.sha256.clear();
    EXPECT_EQ(CheckDescription(d, base), DescriptionProblem::NoChecksum);
}

TEST(DownloadAddress, UsableAddresses)
{
    VersionDescription d;
    d.addresses = {QStringLiteral("http://a.example/p"), QStringLiteral("/update/new.bin"), QStringLiteral("ftp://x/p"),
                   QStringLiteral("HTTPS://b.example/p"), QStringLiteral("javascript:alert(1)")};
    const QList<QUrl> urls = DownloadAddresses(d, QUrl(QStringLiteral("http://127.0.0.1:8080/base/")));
    QStringList texts;
    for (const QUrl &u : urls)
        texts << u.toString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("http://a.example/p"), QStringLiteral("http://127.0.0.1:8080/update/new.bin"),
                                  QStringLiteral("https://b.example/p")}));
}

TEST(DownloadAddress, PicksEveryOneOfThree)
{
    const QList<QUrl> three = {QUrl(QStringLiteral("http://a/p")), QUrl(QStringLiteral("http://b/p")),
                               QUrl(QStringLiteral("http://c/p"))};
    // A fixed seed makes the 300 picks the same on every run, so the bound of more than 60 per
    // address cannot fail by chance.
    QRandomGenerator random(12345);
    QHash<QString, int> seen;
    for (int i = 0; i < 300; ++i)
        ++seen[PickDownloadAddress(three, random).toString()];
    ASSERT_EQ(seen.size(), 3);
    for (int n : seen)
        EXPECT_GT(n, 60); // uniform: about 100 each
    EXPECT_EQ(PickDownloadAddress({three[1]}, random), three[1]);
    // An empty list gives an empty URL rather than an error.
    EXPECT_TRUE(PickDownloadAddress({}, random).isEmpty());
}

TEST(DownloadCheck, PathsBesideTheProgram)
{
    // The download goes beside the program with ~ appended. The script takes the program's name
    // with any suffix replaced by .sh, so prog.bin gives prog.sh.
    EXPECT_EQ(DownloadTargetFor(QStringLiteral("/opt/bw/bramblewayftp")), QStringLiteral("/opt/bw/bramblewayftp~"));
    EXPECT_EQ(ScriptPathFor(QStringLiteral("/opt/bw/bramblewayftp")), QStringLiteral("/opt/bw/bramblewayftp.sh"));
    EXPECT_EQ(ScriptPathFor(QStringLiteral("/opt/bw/prog.bin")), QStringLiteral("/opt/bw/prog.sh"));
}

// An installed program, or one run as the superuser, never replaces itself.
TEST(DownloadCheck, OnlyAProgramOfTheUsersOwnReplacesItself)
{
    // An effective user id of 0 refuses on its own. Paths under /usr/ and /opt/, or under the
    // given install bin directory, are refused. /usrx/ passes, so the match is on whole path
    // components, not on text prefixes.
    const struct { const char *program; const char *installBin; unsigned euid; bool may; } cases[] = {
        {"/home/u/bw/bramblewayftp", "/usr/local/bin", 1000, true},
        {"/home/u/bw/bramblewayftp", "/usr/local/bin", 0, false},
        {"/usr/bin/bramblewayftp", "", 1000, false},
        {"/opt/bw/bramblewayftp", "", 1000, false},
        {"/usr/local/bin/bramblewayftp", "/usr/local/bin", 1000, false},
        {"/srv/apps/bin/bramblewayftp", "/srv/apps/bin", 1000, false},
        {"/usrx/bramblewayftp", "", 1000, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MayReplaceItself(QString::fromUtf8(c.program), QString::fromUtf8(c.installBin), c.euid), c.may)
            << c.program << " " << c.euid;
}

TEST(DownloadCheck, Executables)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("candidate"));
    const struct { QByteArray bytes; bool ok; const char *what; } cases[] = {
        {fakeProgram(4096), true, "this platform's header"},
        {fakeProgram(64), true, "a header alone"},
        {fakeProgram(40), false, "cut inside the header"},
        {fakeProgram(4096, 0x28 /* ARM */), false, "another machine"},
        {"#!/bin/sh\necho hi\n", false, "a script"},
        {QByteArray(4096, '\0'), false, "zeros"},
        {QByteArray("MZ") + QByteArray(4094, 'x'), false, "a Windows program"},
    };
    // fakeProgram(n) gives n bytes whose header matches referenceProgram unless another machine is
    // passed. 64 bytes are enough to pass, while 40 end inside the header.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFile(f, c.bytes));
        EXPECT_EQ(IsExecutableFor(f, referenceProgram()), c.ok) << c.what;
    }
    QByteArray object = fakeProgram(4096);
    // Bytes 16 and 17 are the little-endian ELF e_type field, so only the file type differs from a
    // passing program.
    object[16] = 1; // ET_REL: an object file, not a program
    object[17] = 0;
    ASSERT_TRUE(writeFile(f, object));
    EXPECT_FALSE(IsExecutableFor(f, referenceProgram()));
    EXPECT_FALSE(IsExecutableFor(dir.filePath(QStringLiteral("missing")), referenceProgram()));
}

TEST(DownloadCheck, Verdicts)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("prog~"));
    const QByteArray program = fakeProgram(5000);
    // The description holds the raw 32-byte digest, so the hex from sha256Hex is decoded first.
    const QByteArray sha = QByteArray::fromHex(sha256Hex(program));
    const auto describe = [](qint64 size, const QByteArray &digest) {
        VersionDescription d;
        d.version = QStringLiteral("3.7");
        d.fileSize = size;
        d.sha256 = digest;
        return d;
    };
    QByteArray flipped = program;
    flipped[4000] = char(flipped[4000] ^ 1);
    // A shell script padded to 5000 bytes, so the case below has the right size and a matching
    // checksum and only the executable check can reject it.
    const QByteArray script = "#!/bin/sh\n" + QByteArray(4990, '#');
    const struct { QByteArray bytes; VersionDescription d; DownloadVerdict verdict; const char *what; } cases[] = {
        {program, describe(5000, sha), DownloadVerdict::Ok, "all checks pass"},
        {program, describe(5001, sha), DownloadVerdict::SizeWrong, "one byte short"},
        {program + "x", describe(5000, sha), DownloadVerdict::SizeWrong, "one byte more"},
        {flipped, describe(5000, sha), DownloadVerdict::ChecksumWrong, "one bit changed"},
        {program, describe(5000, {}), DownloadVerdict::ChecksumMissing, "no checksum, whatever the transport"},
        {script.left(5000), describe(5000, QByteArray::fromHex(sha256Hex(script.left(5000)))),
         DownloadVerdict::NotExecutable, "a script with the right checksum"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(writeFile(f, c.bytes));
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // VerifyDownload reads through the open descriptor, not by name.
        EXPECT_EQ(VerifyDownload(fd, c.d, referenceProgram()), c.verdict) << c.what;
        ::close(fd);
    }
    // An invalid descriptor is reported as a wrong size, even when the claimed size is 0.
    EXPECT_EQ(VerifyDownload(-1, describe(0, sha), referenceProgram()), DownloadVerdict::SizeWrong);
}

// What is checked is the file as written, through its handle, and what is
// put in place is that same file: a name swapped in between is refused.
TEST(DownloadCheck, TheRenameUsesTheCheckedFile)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("prog"));
    const QString target = DownloadTargetFor(program);
    const QByteArray good = fakeProgram(3000);
    ASSERT_TRUE(writeFile(program, "old"));
    {
        UpdateDownload download;
        // Create opens the download file and keeps its handle; the writes below go through that
        // handle, not through the name.
        ASSERT_TRUE(download.Create(target));
        ASSERT_EQ(::write(download.handle(), good.constData(), size_t(good.size())), ssize_t(good.size()));
        // Another file takes the download's name after the check.
        const QString other = dir.filePath(QStringLiteral("other"));
        ASSERT_TRUE(writeFile(other, "#!/bin/sh\nevil\n"));
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()), 0);
        // The name now points at a different file than the handle, so PutInPlace refuses and the
        // program keeps its old content.
        EXPECT_FALSE(download.PutInPlace(program));
        EXPECT_EQ(readFile(program), "old");
        // Discard leaves the file at the target name, since it is not the file this download
        // created.
        download.Discard();
        EXPECT_EQ(readFile(target), "#!/bin/sh\nevil\n") << "not ours: left alone";
    }
    {
        UpdateDownload download;
        ASSERT_TRUE(download.Create(target));
        ASSERT_EQ(::write(download.handle(), good.constData(), size_t(good.size())), ssize_t(good.size()));
        ASSERT_TRUE(download.PutInPlace(program));
        EXPECT_EQ(readFile(program), good);
        // When exchanged() is true, the old program sits at the target name, so Undo can swap the
        // two back. Otherwise only the new program's content is checked.
        if (download.exchanged()) {
            EXPECT_EQ(readFile(target), "old");
            ASSERT_TRUE(download.Undo(program));
            EXPECT_EQ(readFile(program), "old");
            EXPECT_EQ(readFile(target), good);
            download.Discard();
            EXPECT_FALSE(QFile::exists(target));
        }
    }
}

// Another user plants a link where the download goes: it is removed, never
// written through, and the new file is created afresh, owner-only.
TEST(DownloadCheck, APlantedLinkIsNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("authorized_keys"));
    ASSERT_TRUE(writeFile(victim, "mine"));
    const QString target = dir.filePath(QStringLiteral("prog~"));
    ASSERT_TRUE(QFile::link(victim, target));
    UpdateDownload download;
    ASSERT_TRUE(download.Create(target));
    ASSERT_EQ(::write(download.handle(), "theirs", 6), 6);
    EXPECT_EQ(readFile(victim), "mine");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readFile(target), "theirs");
    // 0x7077 keeps the owner, group and other bits and masks out Qt's User flags, which depend on
    // who runs the test. Only read and write for the owner may remain.
    EXPECT_EQ(QFile::permissions(target) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(DownloadCheck, ReplaceOnlyExistingWritableFiles)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("prog"));
    ASSERT_TRUE(writeFile(program, "x"));
    // Only an existing file passes; a missing path and a directory are both refused.
    EXPECT_TRUE(CanReplaceProgram(program));
    EXPECT_FALSE(CanReplaceProgram(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(CanReplaceProgram(dir.path()));
}

TEST(DownloadCheck, ReplaceOnlyWhatThisUserCanWrite)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("prog"));
    ASSERT_TRUE(writeFile(program, "x"));
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    // A read-only program is refused, and so is a writable program in a directory this user cannot
    // write to.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(CanReplaceProgram(program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(CanReplaceProgram(program));
    // Write permission is given back so QTemporaryDir can remove the directory afterwards.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ReplacementScript, QuotingSurvivesAnyPath)
{
    // Each path is wrapped in single quotes, inside which the shell expands nothing. An embedded
    // quote is closed, escaped and reopened as '\''. The empty string becomes '' so it stays one
    // argument.
    const struct { QByteArray in; QByteArray out; } cases[] = {
        {"/a/b", "'/a/b'"},
        {"it's", "'it'\\''s'"},
        {"$(rm -rf /) `x` \"q\"", "'$(rm -rf /) `x` \"q\"'"},
        {"", "''"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShellQuote(c.in), c.out);
    // A path with non-ASCII characters, spaces and a quote must come out UTF-8 encoded and quoted,
    // and the process id is written as plain pid=4321.
    const QByteArray script = ReplacementScript(QStringLiteral("/opt/我的 程序/it's"), QStringLiteral("/opt/我的 程序/it's~"),
                                                QStringLiteral("/opt/我的 程序/it's.sh"), 4321);
    EXPECT_TRUE(script.startsWith("#!/bin/sh\n"));
    EXPECT_TRUE(script.contains("pid=4321\n"));
    EXPECT_TRUE(script.contains("program='/opt/" + QStringLiteral("我的 程序").toUtf8() + "/it'\\''s'\n"));
}
