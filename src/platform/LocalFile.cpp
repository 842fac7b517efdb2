/*
 * Implements LocalFile on POSIX descriptors. Every open goes through openAt, which retries on
 * EINTR and sets close-on-exec, and then through keepRegular, which refuses anything but a regular
 * file and clears O_NONBLOCK again. Names inside a LocalFolder must pass isPlainName and are
 * resolved against the folder's descriptor, with O_NOFOLLOW where links are refused. Reads and
 * writes use pread and pwrite at position_, so the descriptor's own offset is never used and seek
 * only changes the field. Failures leave an errno value or NotRegularFile in error_.
 */
#include "platform/LocalFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Retries while a signal interrupts the call (EINTR). O_CLOEXEC keeps the descriptor out of child
// processes, and mode only matters together with O_CREAT.
int openAt(int dirfd, const QByteArray &name, int flags, mode_t mode = 0644)
{
    int fd;
    do {
        fd = ::openat(dirfd, name.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Keeps `fd` only when it is a regular file, and lets later reads and
// writes wait as usual (O_NONBLOCK only kept the open from waiting).
int keepRegular(int fd, int *error)
{
    // A failed open arrives as -1 with errno still set by openat, so the error is taken before
    // anything else can change errno.
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // The check is made on the open descriptor, so it describes the file actually opened. A folder
    // gives EISDIR and anything else that is not regular gives NotRegularFile; the descriptor is
    // closed in both cases.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : LocalFile::NotRegularFile;
        ::close(fd);
        return -1;
    }
    // If F_GETFL fails, the file is still kept, but it stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *error = 0;
    return fd;
}

// An empty result marks a name that is not one entry (empty, ".", "..", or containing '/' or NUL).
// Callers test isEmpty() for that.
QByteArray nativeName(const QString &name)
{
    return LocalFolder::isPlainName(name) ? QFile::encodeName(name) : QByteArray();
}

} // namespace

QString LocalFile::errorText(int error)
{
    if (error == NotRegularFile)
        return QStringLiteral("not a regular file (a pipe, socket or device)");
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link, which is not followed");
    return QString::fromLocal8Bit(std::strerror(error));
}

// The path is opened relative to the working directory (AT_FDCWD). O_NONBLOCK stops a FIFO without
// a writer from blocking the open, and keepRegular then refuses it.
bool LocalFile::openReadOnly(const QString &path)
{
    close();
    if (path.isEmpty()) {
        error_ = ENOENT;
        return false;
    }
    fd_ = keepRegular(openAt(AT_FDCWD, QFile::encodeName(path), O_RDONLY | O_NONBLOCK), &error_);
    return fd_ >= 0;
}

bool LocalFile::openExistingIn(const LocalFolder &folder, const QString &name)
{
    close();
    const QByteArray native = nativeName(name);
    // A closed folder reports EBADF ahead of a bad name's EINVAL.
    if (native.isEmpty() || !folder.isOpen()) {
        error_ = folder.isOpen() ? EINVAL : EBADF;
        return false;
    }
    fd_ = keepRegular(openAt(folder.descriptor(), native, O_RDWR | O_NOFOLLOW | O_NONBLOCK), &error_);
    return fd_ >= 0;
}

bool LocalFile::createNewIn(const LocalFolder &folder, const QString &name)
{
    close();
    const QByteArray native = nativeName(name);
    if (native.isEmpty() || !folder.isOpen()) {
        error_ = folder.isOpen() ? EINVAL : EBADF;
        return false;
    }
    // O_EXCL also refuses a link, even one that leads nowhere yet.
    fd_ = keepRegular(openAt(folder.descriptor(), native, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW), &error_);
    return fd_ >= 0;
}

bool LocalFile::openReadOnlyIn(const LocalFolder &folder, const QString &name, bool followLink)
{
    close();
    const QByteArray native = nativeName(name);
    if (native.isEmpty() || !folder.isOpen()) {
        error_ = folder.isOpen() ? EINVAL : EBADF;
        return false;
    }
    const int flags = O_RDONLY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    fd_ = keepRegular(openAt(folder.descriptor(), native, flags), &error_);
    return fd_ >= 0;
}

// Each attempt creates ".<base>.<six letters or digits>" exclusively with mode 0600, less the
// umask. A clash (EEXIST) tries a new suffix, any other failure stops at once, and 100 clashes end
// with EEXIST. No keepRegular step is needed, because O_CREAT with O_EXCL only makes a new file.
bool LocalFile::createBesideIn(const LocalFolder &folder, const QString &name, QString *created)
{
    close();
    if (!folder.isOpen()) {
        error_ = EBADF;
        return false;
    }
    // The name stays well within the longest a folder entry may have.
    constexpr qsizetype MaxNameBytes = 200;
    // Characters are dropped from the end until the encoded base fits. With the two dots and six
    // letters, the entry is then at most 200 + 8 = 208 bytes.
    QString base = name;
    while (QFile::encodeName(base).size() > MaxNameBytes)
        base.chop(1);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(6, 'x');
        for (char &c : suffix)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const QByteArray candidate = "." + QFile::encodeName(base) + "." + suffix;
        const int fd = openAt(folder.descriptor(), candidate, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fd_ = fd;
            error_ = 0;
            *created = QFile::decodeName(candidate);
            return true;
        }
        if (errno != EEXIST) {
            error_ = errno;
            return false;
        }
    }
    error_ = EEXIST;
    return false;
}

// Before the rename, the source gets the target's mode bits (07777: permissions plus setuid,
// setgid and sticky), but only when the target is a regular file looked at without following a
// link. A failing fchmodat is ignored. The result is 0 or errno, or EINVAL for a closed folder or
// a name that is not plain.
int LocalFile::replaceIn(const LocalFolder &folder, const QString &from, const QString &to)
{
    const QByteArray source = nativeName(from);
    const QByteArray target = nativeName(to);
    if (!folder.isOpen() || source.isEmpty() || target.isEmpty())
        return EINVAL;
    const int dirfd = folder.descriptor();
    struct stat st {};
    if (::fstatat(dirfd, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::fchmodat(dirfd, source.constData(), st.st_mode & 07777, 0);
    return ::renameat(dirfd, source.constData(), dirfd, target.constData()) == 0 ? 0 : errno;
}

// Failures are not reported. Flag 0 makes unlinkat remove a file or link entry, never a folder.
void LocalFile::removeIn(const LocalFolder &folder, const QString &name)
{
    const QByteArray native = nativeName(name);
    if (folder.isOpen() && !native.isEmpty())
        ::unlinkat(folder.descriptor(), native.constData(), 0);
}

// Without the self-check, close() would shut the very descriptor about to be taken. Afterwards
// `other` is closed, with its error and position reset.
void LocalFile::takeFrom(LocalFile &other)
{
    if (&other == this)
        return;
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
    position_ = std::exchange(other.position_, 0);
}

// error_ is kept, so lastError() still tells why an earlier call failed.
void LocalFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    position_ = 0;
}

int LocalFile::linkCount()
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return 0;
    }
    // Clamped to INT_MAX so that a huge nlink_t cannot wrap to a negative int.
    return int(std::min<nlink_t>(st.st_nlink, nlink_t(std::numeric_limits<int>::max())));
}

qint64 LocalFile::size()
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return -1;
    }
    return qint64(st.st_size);
}

bool LocalFile::truncate(qint64 length)
{
    if (fd_ < 0 || ::ftruncate(fd_, off_t(length)) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

// Loops because pwrite may write fewer bytes than asked. EINTR retries, and a zero-byte result,
// which would otherwise repeat for ever, is recorded as ENOSPC.
qint64 LocalFile::write(const char *data, qint64 length)
{
    qint64 done = 0;
    while (fd_ >= 0 && done < length) {
        const ssize_t n = ::pwrite(fd_, data + done, size_t(length - done), off_t(position_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
        position_ += n;
    }
    return done;
}

// One pread per call, repeated only on EINTR. A short count is not an error, and 0 means position_
// is at or past the end.
qint64 LocalFile::read(char *buffer, qint64 length)
{
    for (;;) {
        if (fd_ < 0) {
            error_ = EBADF;
            return -1;
        }
        const ssize_t n = ::pread(fd_, buffer, size_t(length), off_t(position_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            return -1;
        }
        position_ += n;
        return n;
    }
}

} // namespace platform
