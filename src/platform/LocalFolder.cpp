/*
 * Implements LocalFolder over a directory descriptor held in a shared Handle, so copies share it
 * and the last copy closes it. open() resolves a path from the working directory, following links.
 * child(), kindOf() and entryNames() then work only relative to that descriptor, through openat,
 * mkdirat and fstatat, without following a link in the last place. A folder that failed to open
 * still carries its path and errno, and child() passes that error on. descriptorPath asks
 * /proc/self/fd where a descriptor lies now, and realPathInside compares such paths as text.
 */
#include "platform/LocalFolder.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Owns the descriptor, so it closes exactly once, when the last shared_ptr goes. Copying is
// forbidden so that no second close can happen.
struct LocalFolder::Handle
{
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    int fd;
};

namespace {

// Same retry on EINTR and close-on-exec as the file opener.
int openRetrying(int dirfd, const QByteArray &name, int flags)
{
    int fd;
    do {
        fd = ::openat(dirfd, name.constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

// path_ is set even on failure so that messages can name the folder. An empty path gives ENOENT
// without any system call.
LocalFolder LocalFolder::open(const QString &path)
{
    LocalFolder folder;
    folder.path_ = path;
    if (path.isEmpty()) {
        folder.error_ = ENOENT;
        return folder;
    }
    const int fd = openRetrying(AT_FDCWD, QFile::encodeName(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        folder.error_ = errno;
    else
        folder.handle_ = std::make_shared<Handle>(fd);
    return folder;
}

LocalFolder LocalFolder::child(const QString &name, bool create) const
{
    LocalFolder sub;
    sub.path_ = filePath(name);
    // A child of an unopened folder inherits that folder's error, or EBADF when there was none.
    if (!handle_) {
        sub.error_ = error_ ? error_ : EBADF;
        return sub;
    }
    if (!isPlainName(name)) {
        sub.error_ = EINVAL;
        return sub;
    }
    const QByteArray native = QFile::encodeName(name);
    // O_NOFOLLOW: a link in the last place gives ELOOP instead of its target.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    int fd = openRetrying(handle_->fd, native, flags);
    // Only ENOENT together with `create` makes the folder. EEXIST from mkdirat means the name
    // appeared between the two calls; the second open then finds whatever is there, still without
    // following a link.
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(handle_->fd, native.constData(), 0777) != 0 && errno != EEXIST) {
            sub.error_ = errno;
            return sub;
        }
        fd = openRetrying(handle_->fd, native, flags);
    }
    if (fd < 0) {
        const int error = errno;
        // A link to a folder reports ELOOP, a link to anything else ENOTDIR
        // on some systems: both mean "not entered".
        sub.error_ = kindOf(name) == EntryKind::Link ? ELOOP : error;
        return sub;
    }
    sub.handle_ = std::make_shared<Handle>(fd);
    return sub;
}

int LocalFolder::descriptor() const
{
    return handle_ ? handle_->fd : -1;
}

// Joins with one '/': "/srv" and "a" give "/srv/a", "/" and "a" give "/a", and an empty path gives
// just "a".
QString LocalFolder::filePath(const QString &name) const
{
    if (path_.isEmpty() || path_.endsWith(QLatin1Char('/')))
        return path_ + name;
    return path_ + QLatin1Char('/') + name;
}

// Looks at the entry itself (AT_SYMLINK_NOFOLLOW). Any failure, a closed folder or a name that is
// not plain reads as Missing.
EntryKind LocalFolder::kindOf(const QString &name) const
{
    if (!handle_ || !isPlainName(name))
        return EntryKind::Missing;
    struct stat st {};
    if (::fstatat(handle_->fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

QStringList LocalFolder::entryNames(int *error) const
{
    QStringList names;
    if (error)
        *error = 0;
    if (!handle_) {
        if (error)
            *error = EBADF;
        return names;
    }
    // fdopendir takes the descriptor it is given; the folder keeps its own.
    const int fd = openRetrying(handle_->fd, QByteArrayLiteral("."), O_RDONLY | O_DIRECTORY);
    // When fdopendir fails, the new descriptor is still owned here and is closed below.
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (error)
            *error = errno;
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    // readdir returns null both at the end and on error; only errno tells the two apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
        errno = 0;
    }
    if (errno != 0 && error)
        *error = errno;
    ::closedir(dir);
    return names;
}

QString LocalFolder::realPath() const
{
    return handle_ ? descriptorPath(handle_->fd) : QString();
}

// A NUL is refused because the system call would cut the name short at it.
bool LocalFolder::isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString descriptorPath(int fd)
{
    if (fd < 0)
        return QString();
    // readlink adds no NUL and truncates silently, so a result that fills the whole 4096-byte
    // buffer may be cut off and is rejected.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size())
        return QString();
    buffer.truncate(n);
    // A removed file or folder reads "/path (deleted)": no place to trust.
    if (!buffer.startsWith('/') || buffer.endsWith(" (deleted)"))
        return QString();
    return QFile::decodeName(buffer);
}

// Compares text only. Appending '/' to outer keeps "/srv/ftp2" from counting as inside "/srv/ftp",
// and "/" contains every path.
bool realPathInside(const QString &inner, const QString &outer)
{
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    if (inner == outer || outer == QLatin1String("/"))
        return true;
    return inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace platform
