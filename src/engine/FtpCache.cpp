/*
 * Stores directory listings as text files in a cache folder and reads them back. CacheKey and
 * CacheFilePath turn server, port, user, folder and a variant into an escaped file name. SaveCache
 * writes the entry count, then eight CRLF-ended fields per entry, and LoadCache parses that same
 * layout, optionally refusing files older than a number of days. Every file access opens the
 * folder with OpenOwnFolder and then uses openat relative to it, so links are refused and only the
 * effective user's folder and files are used; PrepareFolder creates and tightens the folder, and
 * EmptyFolder and RemoveCacheFile delete cache files.
 */
#include "engine/FtpCache.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftpcache {

namespace {

// SaveCache writes its buffer out whenever it reaches 1 MiB, so memory stays bounded for large
// listings.
constexpr qsizetype WriteChunk = 1 << 20;
// A key longer than 200 bytes keeps its first 160 bytes, then '~' and the 40 hex digits of the
// whole key's SHA-1, for 201 bytes in total.
constexpr qsizetype MaxKeyLength = 200;
constexpr qsizetype KeptOfLongKey = 160;
// Each entry takes exactly eight lines, both in the file and in the field order.
constexpr int FieldsPerEntry = 8;

// ftp and anonymous, in any case, count as anonymous, so such logins get a key without a user
// part.
bool IsAnonymousUser(const QString &user)
{
    return user.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0
        || user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0;
}

// Percent-encodes control bytes, DEL and the listed characters, so no part can hold '/' or the
// brackets and parentheses the key uses as separators. For example, "a/b" becomes "a%2Fb"; bytes
// 0x80 and above pass through unchanged.
QByteArray Escaped(const QByteArray &text)
{
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        const uchar u = uchar(c);
        if (u < 0x20 || u == 0x7F || QByteArrayView("%/\\\"*:?<>|()[]").contains(c)) {
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Retries on EINTR and carries on after partial writes. A return of 0 or an error gives false.
bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads at most the size that fstat reported. If the file shrank, the text is cut to what arrived
// and the call still succeeds; only a read error gives false.
bool ReadAll(int fd, qint64 expected, QByteArray *text)
{
    text->resize(qsizetype(expected));
    qsizetype done = 0;
    bool ok = true;
    while (done < text->size()) {
        const ssize_t n = ::read(fd, text->data() + done, size_t(text->size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        done += n;
    }
    text->truncate(done);
    return ok;
}

// The cache folder, opened without following a link in its place, and only
// when it is this user's own: another user's folder (or a link to one)
// could show us planted listings or take our files. -1 otherwise.
int OpenOwnFolder(const QByteArray &folder)
{
    // Empty paths and paths with an embedded NUL are refused before anything is opened.
    if (folder.isEmpty() || folder.contains('\0'))
        return -1;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Ownership is checked on the opened descriptor, so the folder that passed the check is the
    // one that gets used.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A cache file path split into its folder (opened as above) and its name.
struct CacheFileName
{
    // -1 means no folder is open; the destructor closes any folder that is open.
    int folder = -1;
    QByteArray name;
    ~CacheFileName()
    {
        if (folder >= 0)
            ::close(folder);
    }
};

// The path needs a slash with a non-empty name after it. "/a/b.cachef" gives folder "/a" and name
// "b.cachef", "/x" gives folder "/", and "dir/" or a path without a slash fails.
bool SplitCachePath(const QByteArray &path, CacheFileName *out)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (path.contains('\0') || slash < 0 || slash + 1 >= path.size())
        return false;
    out->name = path.mid(slash + 1);
    out->folder = OpenOwnFolder(slash == 0 ? QByteArray("/") : path.left(slash));
    return out->folder >= 0;
}

// year × 10000 + month × 100 + day, so the resulting numbers sort in date order.
int DateNumber(const QDate &date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

} // namespace

QByteArray CacheKey(const QString &server, int port, const QString &user, const QByteArray &directory,
                    QByteArrayView variant)
{
    // The key has the shape server[port+variant]-(user)-directory, with every part escaped; the
    // user part is left out for anonymous logins.
    QByteArray key = Escaped(server.toUtf8()) + '[' + QByteArray::number(port);
    if (!variant.isEmpty())
        key += '+' + Escaped(variant.toByteArray());
    key += "]-";
    if (!IsAnonymousUser(user))
        key += '(' + Escaped(user.toUtf8()) + ")-";
    key += Escaped(directory);
    if (key.size() > MaxKeyLength)
        key = key.left(KeptOfLongKey) + '~' + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    return key;
}

QByteArray CacheFilePath(const QString &folder, const QString &server, int port, const QString &user,
                         const QByteArray &directory, Kind kind, QByteArrayView variant)
{
    // encodeName gives the folder's local 8-bit form, and a slash is added only when one is
    // missing.
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/'))
        path += '/';
    // The Kind value becomes the final character of the file name, e.g. ".cachef" when it is 'f'.
    return path + CacheKey(server, port, user, directory, variant) + ".cache" + char(kind);
}

int TodayNumber()
{
    return DateNumber(QDate::currentDate());
}

// On any failure the list is left untouched; only a complete parse replaces it.
bool LoadCache(const QByteArray &path, TMFtpFileInfoList &list, int expireDays, int today)
{
    CacheFileName file;
    if (!SplitCachePath(path, &file))
        return false;
    // A link in the file's place is not followed.
    const int fd = ::openat(file.folder, file.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    QByteArray text;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                      && ReadAll(fd, qint64(st.st_size), &text);
    ::close(fd);
    if (!read)
        return false;
    // An expireDays of 0 or less turns expiry off.
    if (expireDays > 0) {
        const QDate modified = QDateTime::fromSecsSinceEpoch(st.st_mtime).date();
        if (today >= DateNumber(modified) + expireDays)
            return false;
    }

    qsizetype at = 0;
    // Gives the next line without its '\n' and without one trailing '\r'; the last line may lack a
    // newline. Returns false once the position is past the end.
    const auto nextLine = [&](QByteArrayView &line) {
        if (at >= text.size())
            return false;
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        qsizetype length = end - at;
        if (length > 0 && text.at(at + length - 1) == '\r')
            --length;
        line = QByteArrayView(text.constData() + at, length);
        at = end + 1;
        return true;
    };
    QByteArrayView line;
    if (!nextLine(line))
        return false;
    bool ok = false;
    const qlonglong count = line.toLongLong(&ok);
    // The count is capped at the text size / 8, so a huge first line cannot drive the loop past
    // what the file could hold; 80 bytes allow at most 10 entries.
    if (!ok || count < 0 || count > text.size() / FieldsPerEntry)
        return false;
    TMFtpFileInfoList loaded;
    QByteArrayView fields[FieldsPerEntry];
    // Each entry takes the next eight lines in order. Running out in the middle of an entry fails
    // the whole read.
    for (qlonglong i = 0; i < count; ++i) {
        for (QByteArrayView &field : fields) {
            if (!nextLine(field))
                return false;
        }
        loaded.Add(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]);
    }
    list.Assign(loaded);
    return true;
}

bool SaveCache(const QByteArray &path, const TMFtpFileInfoList &list)
{
    CacheFileName file;
    if (!SplitCachePath(path, &file))
        return false;
    // Never through a link in the file's place; the owner's alone (a file
    // left by an older version keeps its name but loses the wider rights).
    const int fd = ::openat(file.folder, file.name.constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    // fchmod on the descriptor narrows an existing file to 0600 too, since the mode given to
    // O_CREAT applies only to a new file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return false;
    }
    // This order fixes each field's position in an entry, and LoadCache reads fields back by
    // position.
    static constexpr TFileInfoField Order[FieldsPerEntry] = {fiFileName, fiAttributes, fiModifiedDate, fiFileSize,
                                                             fiLinkTo,   fiOwner,      fiGroup,        fiDescription};
    // The count comes first and every line ends in CRLF; LoadCache strips the '\r'.
    QByteArray out = QByteArray::number(list.Count()) + "\r\n";
    bool ok = true;
    for (int i = 0; i < list.Count() && ok; ++i) {
        for (const TFileInfoField field : Order) {
            const QByteArrayView text = list.Field(field, i);
            // A field with a line break would shift every later line, so the save stops and the
            // file is removed.
            if (text.contains('\n') || text.contains('\r')) {
                ok = false;
                break;
            }
            out.append(text);
            out.append("\r\n", 2);
        }
        if (out.size() >= WriteChunk) {
            ok = ok && WriteAll(fd, out);
            out.clear();
        }
    }
    ok = ok && WriteAll(fd, out);
    // The result of close also counts, so that a failure reported at close fails the save.
    ok = (::close(fd) == 0) && ok;
    // A failed save deletes the file, so no half-written cache remains.
    if (!ok)
        ::unlinkat(file.folder, file.name.constData(), 0);
    return ok;
}

// Uses the same folder checks as loading, so only a file in the user's own folder is removed.
void RemoveCacheFile(const QByteArray &path)
{
    CacheFileName file;
    if (SplitCachePath(path, &file))
        ::unlinkat(file.folder, file.name.constData(), 0);
}

bool PrepareFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // Missing folders on the way are created the owner's alone: the cache's
    // file names tell servers, users and folders.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
    // Walks the absolute path one component at a time from past the leading '/', making each
    // prefix with mode 0700, and EEXIST is accepted. For "/a/b/c" it tries "/a", "/a/b" and then
    // "/a/b/c".
    qsizetype at = 1;
    while (at <= native.size()) {
        qsizetype slash = native.indexOf('/', at);
        if (slash < 0)
            slash = native.size();
        const QByteArray part = native.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        at = slash + 1;
    }
    // The result is accepted only if the final folder can be opened as the user's own.
    const int fd = OpenOwnFolder(native);
    if (fd < 0)
        return false;
    // A folder made by an older version was open to everyone.
    struct stat st {};
    // Clears the group and other bits only when some are set; a folder without them is left as it
    // is.
    const bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 0077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    ::close(fd);
    return ok;
}

void EmptyFolder(const QString &folder)
{
    // Deletes only from a folder that passes OpenOwnFolder.
    const int fd = OpenOwnFolder(QFile::encodeName(folder));
    if (fd < 0)
        return;
    // fdopendir takes over the descriptor and closedir closes it, so fd is closed by hand only
    // when fdopendir fails.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Only files ending in .cached or .cachef are deleted; other files in the folder stay.
        if (name.endsWith(".cached") || name.endsWith(".cachef"))
            ::unlinkat(fd, name.constData(), 0);
    }
    ::closedir(dir);
}

} // namespace ftpcache
