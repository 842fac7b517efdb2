/*
 * Implements the update rules declared beside it: reading and judging a version description,
 * comparing versions, choosing a download address, checking a downloaded file and replacing the
 * running program with it. A description goes from ParseVersionDescription to IsNewVersion and
 * CheckDescription, and its addresses go through DownloadAddresses to PickDownloadAddress.
 * UpdateDownload holds the folder and file descriptors from Create through PutInPlace, Undo and
 * Discard. VerifyDownload and Sha256Of take such a descriptor and read it with pread, so they
 * leave its file offset where it was. ReplacementScript, WriteReplacementScript and
 * StartReplacementScript then produce and launch the shell script that starts the new file once
 * this process has ended.
 */
#include "services/UpdateCheck.h"

#include "platform/AppPaths.h"
#include "platform/ProfileFile.h"
#include "services/ServiceConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {
namespace {

const QString SectionInformation = QStringLiteral("information");
const QString SectionDownLoadPath = QStringLiteral("DownLoadPath");

// Accepts exactly 64 hexadecimal digits in either case and writes the 32 bytes they encode;
// anything else returns false and leaves *digest untouched. The digits are checked first because
// QByteArray::fromHex skips characters it cannot read instead of failing.
bool parseHexDigest(const QString &text, QByteArray *digest)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    *digest = QByteArray::fromHex(text.toLatin1());
    return digest->size() == 32;
}

// Two bytes at `at` in the file's byte order: bytes 0x12 0x34 give 0x1234 big-endian and 0x3412
// little-endian. The caller makes sure at + 1 lies inside b.
quint16 read16(const QByteArray &b, int at, bool bigEndian)
{
    const auto lo = quint8(b[at]), hi = quint8(b[at + 1]);
    return bigEndian ? quint16(lo << 8 | hi) : quint16(hi << 8 | lo);
}

// The ELF identification fields that are compared: class (1 for 32-bit, 2 for 64-bit), data
// encoding (1 little-endian, 2 big-endian), object type and machine.
struct ElfIdentity
{
    quint8 elfClass = 0;
    quint8 data = 0;
    quint16 type = 0;
    quint16 machine = 0;
};

// A 32-bit ELF header is 52 bytes and a 64-bit one is 64, so the 64-bit class needs the longer
// read. Byte 6 is the header version, which must be 1. The type and machine sit at offsets 16 and
// 18 in both classes.
bool elfIdentityOf(const QByteArray &h, ElfIdentity *id)
{
    if (h.size() < 52 || !h.startsWith("\x7F" "ELF"))
        return false;
    id->elfClass = quint8(h[4]);
    id->data = quint8(h[5]);
    if ((id->elfClass != 1 && id->elfClass != 2) || (id->data != 1 && id->data != 2) || quint8(h[6]) != 1)
        return false;
    if (id->elfClass == 2 && h.size() < 64)
        return false;
    const bool big = id->data == 2;
    id->type = read16(h, 16, big);
    id->machine = read16(h, 18, big);
    return true;
}

bool readElfIdentity(const QString &path, ElfIdentity *id)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && elfIdentityOf(f.read(64), id);
}

// Up to `size` bytes at `offset` of an open file.
QByteArray readAt(int fd, qint64 offset, qsizetype size)
{
    // Retries on EINTR and stops at end of file or on any other error, then truncates to what was
    // read. A short result therefore means the file ended or a read failed.
    QByteArray out(size, '\0');
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    out.truncate(done);
    return out;
}

// Only the candidate's type is tested: it must be an executable or a shared object, the type
// position-independent programs carry. The reference's type is not compared.
bool sameElfTarget(const ElfIdentity &c, const ElfIdentity &r)
{
    const bool program = c.type == 2 /* ET_EXEC */ || c.type == 3 /* ET_DYN */;
    return program && c.elfClass == r.elfClass && c.data == r.data && c.machine == r.machine;
}

// Tests writability by really creating a hidden temporary file in the folder; QTemporaryFile
// removes it again when probe goes out of scope.
bool folderWritable(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.bw-update-probe-XXXXXX"));
    return probe.open();
}

} // namespace

// Missing keys do not fail the parse. An absent version stays empty, and an absent, non-numeric or
// negative FileSize becomes -1. A SHA256 that is present but not 64 hex digits is cleared and
// flagged, so CheckDescription can tell it from a missing one. Only empty text returns false, and
// *description is written only on success.
bool ParseVersionDescription(const QByteArray &text, VersionDescription *description)
{
    if (text.isEmpty())
        return false;
    const platform::ProfileFile ini = platform::ProfileFile::fromText(text);
    VersionDescription d;
    d.version = ini.ReadString(SectionInformation, QStringLiteral("version"), QString());
    bool ok = false;
    // Example: " 1048576 " trims to 1048576; "12kB" fails to convert and "-5" is negative, so both
    // end as -1.
    const qint64 size = ini.ReadString(SectionInformation, QStringLiteral("FileSize"), QString()).trimmed().toLongLong(&ok);
    d.fileSize = ok && size >= 0 ? size : -1;
    const QString sha = ini.ReadString(SectionInformation, QStringLiteral("SHA256"), QString()).trimmed();
    if (!sha.isEmpty() && !parseHexDigest(sha, &d.sha256)) {
        d.sha256.clear();
        d.sha256Malformed = true;
    }
    // Every non-empty value is kept in the order ReadSection gives the keys; the key names
    // themselves are ignored.
    for (const QString &key : ini.ReadSection(SectionDownLoadPath)) {
        const QString address = ini.ReadString(SectionDownLoadPath, key, QString()).trimmed();
        if (!address.isEmpty())
            d.addresses << address;
    }
    *description = d;
    return true;
}

// A file that is missing, not regular or of size 0 is rejected before it is opened. At most
// ProfileFile::MaxReadBytes bytes are parsed, and no signature is looked for.
bool ReadVersionDescription(const QString &path, VersionDescription *description)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && ParseVersionDescription(f.read(platform::ProfileFile::MaxReadBytes), description);
}

// Each dot-separated part must be 1 to 9 ASCII digits, so toInt cannot overflow: 999999999 is
// below the int limit. "3..7", "3.7.", "v3" and a leading sign all fail. On failure *numbers keeps
// the parts read so far.
bool ParseVersion(const QString &text, QList<int> *numbers)
{
    numbers->clear();
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        numbers->append(part.toInt());
    }
    return true;
}

// Compares part by part and pads the shorter list with zeros. Example: "3.10" against "3.9": 3
// equals 3, then 10 > 9 gives true. "3.7.0" against "3.7" never differs and gives false.
bool IsHigherVersion(const QString &published, const QString &current)
{
    QList<int> p, c;
    if (!ParseVersion(published, &p) || !ParseVersion(current, &c))
        return false;
    for (qsizetype i = 0; i < qMax(p.size(), c.size()); ++i) {
        const int a = i < p.size() ? p[i] : 0;
        const int b = i < c.size() ? c[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

bool IsNewVersion(const VersionDescription &description)
{
    return IsHigherVersion(description.version, QLatin1String(ProgramVersion));
}

// Strict parsing makes text with characters QUrl would otherwise tolerate an invalid URL. A
// relative address is resolved only when serviceBase itself passes IsWebAddress, and any result is
// kept only if IsWebAddress accepts it, in the description's order.
QList<QUrl> DownloadAddresses(const VersionDescription &description, const QUrl &serviceBase)
{
    QList<QUrl> out;
    for (const QString &text : description.addresses) {
        QUrl url(text, QUrl::StrictMode);
        if (url.isRelative() && IsWebAddress(serviceBase))
            url = serviceBase.resolved(url);
        if (IsWebAddress(url))
            out << url;
    }
    return out;
}

// Reports only the first problem, in this order: size, malformed checksum, missing checksum,
// address. Example: FileSize=0 with no SHA256 gives NoFileSize.
DescriptionProblem CheckDescription(const VersionDescription &description, const QUrl &serviceBase)
{
    if (description.fileSize <= 0)
        return DescriptionProblem::NoFileSize;
    if (description.sha256Malformed)
        return DescriptionProblem::BadChecksum;
    if (description.sha256.isEmpty())
        return DescriptionProblem::NoChecksum;
    if (DownloadAddresses(description, serviceBase).isEmpty())
        return DescriptionProblem::NoAddress;
    return DescriptionProblem::None;
}

// bounded(n) returns a value in [0, n), so with three addresses the index is 0, 1 or 2. A single
// address needs no draw.
QUrl PickDownloadAddress(const QList<QUrl> &addresses, QRandomGenerator &random)
{
    if (addresses.isEmpty())
        return {};
    if (addresses.size() == 1)
        return addresses.first();
    return addresses.at(int(random.bounded(quint32(addresses.size()))));
}

// Example: "/home/u/bw" gives "/home/u/bw~", a name in the same folder, which PutInPlace's renames
// need.
QString DownloadTargetFor(const QString &programFile)
{
    return programFile + QLatin1Char('~');
}

// completeBaseName drops only the last suffix, so both "/home/u/bw.bin" and "/home/u/bw" give
// "/home/u/bw.sh".
QString ScriptPathFor(const QString &programFile)
{
    const QFileInfo info(programFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".sh");
}

bool CanReplaceProgram(const QString &programFile)
{
    const QFileInfo info(programFile);
    return info.isFile() && info.isWritable() && folderWritable(info.absolutePath());
}

bool MayReplaceItself(const QString &programFile, const QString &installBinDir, unsigned euid)
{
    return euid != 0 && !platform::isInstalledProgramFolder(QFileInfo(programFile).absolutePath(), installBinDir);
}

// An open or read failure gives an empty array rather than a partial digest.
QByteArray FileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result();
}

// Hashes from offset 0 in 64 KiB chunks until a chunk comes back short. Example: a file of exactly
// 131072 bytes takes three reads, the last one empty. A read error ends the loop just as end of
// file does, so the digest then covers only the bytes read.
QByteArray Sha256Of(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qsizetype Chunk = 1 << 16;
    for (qint64 offset = 0;;) {
        const QByteArray chunk = readAt(fd, offset, Chunk);
        hash.addData(chunk);
        offset += chunk.size();
        if (chunk.size() < Chunk)
            break;
    }
    return hash.result();
}

bool IsExecutableFor(const QString &candidate, const QString &reference)
{
    ElfIdentity c, r;
    return readElfIdentity(candidate, &c) && readElfIdentity(reference, &r) && sameElfTarget(c, r);
}

// The same test on an open handle. The first 64 bytes are read with pread, so the handle's offset
// is unchanged.
bool IsExecutableFor(int fd, const QString &reference)
{
    ElfIdentity c, r;
    return elfIdentityOf(readAt(fd, 0, 64), &c) && readElfIdentity(reference, &r) && sameElfTarget(c, r);
}

// fstat works on the handle, not a path, so the size checked belongs to the very file that is
// hashed. Hashing comes before the ELF test, so a file that is wrong in both ways is reported as
// ChecksumWrong. A fileSize of -1 always gives SizeWrong.
DownloadVerdict VerifyDownload(int fd, const VersionDescription &description, const QString &reference)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || description.fileSize < 0
        || qint64(st.st_size) != description.fileSize)
        return DownloadVerdict::SizeWrong;
    if (description.sha256.isEmpty())
        return DownloadVerdict::ChecksumMissing;
    if (Sha256Of(fd) != description.sha256)
        return DownloadVerdict::ChecksumWrong;
    if (!IsExecutableFor(fd, reference))
        return DownloadVerdict::NotExecutable;
    return DownloadVerdict::Ok;
}

UpdateDownload::~UpdateDownload()
{
    close();
}

// Sets both descriptors to -1 after closing them, so repeated calls from Discard and the
// destructor close nothing twice.
void UpdateDownload::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (folder_ >= 0)
        ::close(folder_);
    fd_ = folder_ = -1;
}

// Opens the folder first and afterwards works only through that descriptor. If unlinking an
// earlier entry fails, O_EXCL makes the open fail rather than reuse that entry. exchanged_ is
// reset because a new download has not yet been put in place.
bool UpdateDownload::Create(const QString &path)
{
    close();
    exchanged_ = false;
    const QFileInfo info(path);
    name_ = QFile::encodeName(info.fileName());
    folder_ = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 || name_.isEmpty())
        return false;
    ::unlinkat(folder_, name_.constData(), 0);
    fd_ = ::openat(folder_, name_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

// fstatat with AT_SYMLINK_NOFOLLOW inspects the entry itself, so a link left at the name, or
// another file renamed onto it, fails the device and inode comparison.
bool UpdateDownload::nameIsOurs() const
{
    struct stat mine {}, named {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0
        && ::fstatat(folder_, name_.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode)
        && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
}

// Both names are resolved in folder_, and only the file name of `program` is used. The plain
// renameat runs only when the exchange is unsupported. It replaces the old program outright and
// leaves exchanged_ false, so Undo cannot restore it.
bool UpdateDownload::PutInPlace(const QString &program)
{
    exchanged_ = false;
    const QByteArray target = QFile::encodeName(QFileInfo(program).fileName());
    if (!nameIsOurs() || target.isEmpty())
        return false;
    if (::renameat2(folder_, name_.constData(), folder_, target.constData(), RENAME_EXCHANGE) == 0) {
        exchanged_ = true;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    return ::renameat(folder_, name_.constData(), folder_, target.constData()) == 0;
}

// On failure exchanged_ stays true, so Undo can be tried again; after success the download's name
// holds the new file once more.
bool UpdateDownload::Undo(const QString &program)
{
    if (!exchanged_)
        return false;
    const QByteArray target = QFile::encodeName(QFileInfo(program).fileName());
    exchanged_ = ::renameat2(folder_, name_.constData(), folder_, target.constData(), RENAME_EXCHANGE) != 0;
    return !exchanged_;
}

// After a successful exchange the download's name holds the old program, which nameIsOurs rejects.
// Discard then only closes and leaves that file for the script to remove.
void UpdateDownload::Discard()
{
    if (folder_ >= 0 && nameIsOurs())
        ::unlinkat(folder_, name_.constData(), 0);
    close();
}

// Each single quote becomes '\'' (close the quote, an escaped quote, reopen). Example: it's
// becomes 'it'\''s', and empty text becomes ''.
QByteArray ShellQuote(const QByteArray &text)
{
    QByteArray out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// Every path is quoted by ShellQuote and later used only inside double quotes, so spaces or quotes
// in it reach the shell as one word.
QByteArray ReplacementScript(const QString &program, const QString &previous, const QString &script, qint64 pid)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(program).absolutePath());
    QByteArray s;
    s += "#!/bin/sh\n";
    s += "# Starts the new BramblewayFTP once the old program has ended, and removes the old file.\n";
    s += "pid=" + QByteArray::number(pid) + "\n";
    s += "program=" + ShellQuote(QFile::encodeName(program)) + "\n";
    s += "previous=" + ShellQuote(QFile::encodeName(previous)) + "\n";
    s += "script=" + ShellQuote(QFile::encodeName(script)) + "\n";
    s += "folder=" + ShellQuote(folder) + "\n";
    // running counts a process as ended once its /proc status shows state Z, because a zombie
    // still answers kill -0 until its parent reaps it. sleep 1 is the fallback where a fractional
    // sleep is refused.
    s += "running() {\n"
         "    kill -0 \"$pid\" 2>/dev/null || return 1\n"
         "    state=$(sed -n 's/^State:[[:space:]]*\\([A-Z]\\).*/\\1/p' \"/proc/$pid/status\" 2>/dev/null)\n"
         "    [ \"$state\" != Z ]\n"
         "}\n"
         "while running; do\n"
         "    sleep 0.2 2>/dev/null || sleep 1\n"
         "done\n"
         // The new program is in place already: the old one only goes away.
         "rm -f \"$previous\"\n"
         "cd \"$folder\" 2>/dev/null\n"
         "\"$program\" </dev/null >/dev/null 2>&1 &\n"
         "rm -f \"$script\"\n";
    return s;
}

// The old entry is unlinked rather than opened, so a link at that name is removed, not followed.
// Mode 0700 lets only the owner run the script. A short write or a failing close removes the
// partial file.
bool WriteReplacementScript(const QString &script, const QByteArray &text)
{
    const QByteArray path = QFile::encodeName(script);
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool written = ::close(fd) == 0 && done == text.size();
    if (!written)
        ::unlink(path.constData());
    return written;
}

bool StartReplacementScript(const QString &script)
{
    // The script's folder becomes the working directory; false only means that startDetached could
    // not start the process.
    const QString folder = QFileInfo(script).absolutePath();
    // In a session of its own where the system offers one, so that nothing
    // that ends this program's session ends the script.
    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    if (!setsid.isEmpty())
        return QProcess::startDetached(setsid, {QStringLiteral("/bin/sh"), script}, folder);
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {script}, folder);
}

} // namespace services
