#pragma once
// A local file for transfers: 64-bit sizes and offsets, unbuffered reads and
// writes straight to the operating system, and an explicit position. Errors
// are errno values (or NotRegularFile); nothing throws.
//
// Only regular files are opened, and opening never waits: a named pipe, a
// socket or a device is refused (a pipe without a writer would hold the
// open for ever, a device would be read without end).

#include "platform/LocalFolder.h"

#include <QString>
#include <QtGlobal>

namespace platform {

class LocalFile
{
public:
    // lastError() of a name that is a pipe, socket, device or folder.
    static constexpr int NotRegularFile = -1000;

    LocalFile() = default;
    ~LocalFile() { close(); }
    LocalFile(const LocalFile &) = delete;
    LocalFile &operator=(const LocalFile &) = delete;

    // The system's text for an error of this class.
    static QString errorText(int error);

    // An existing regular file for reading. Links are followed: the path is
    // the caller's choice.
    bool openReadOnly(const QString &path);

    // ---- names of an open folder; a link there is never followed ----
    // An existing regular file, for reading and writing (ELOOP for a link).
    bool openExistingIn(const LocalFolder &folder, const QString &name);
    // A new file that must not exist yet (EEXIST otherwise, also for a link).
    bool createNewIn(const LocalFolder &folder, const QString &name);
    // For reading; a link is refused (ELOOP) unless `followLink`.
    bool openReadOnlyIn(const LocalFolder &folder, const QString &name, bool followLink = false);
    // A new empty owner-only file ".<name>.XXXXXX" in the folder, for
    // reading and writing; *created receives its name.
    bool createBesideIn(const LocalFolder &folder, const QString &name, QString *created);
    // Puts `from` in the place of `to` within the folder in one step; `from`
    // takes the access bits of the regular file it replaces. A link at `to`
    // is replaced itself, nothing is written through it. 0 or errno.
    static int replaceIn(const LocalFolder &folder, const QString &from, const QString &to);
    static void removeIn(const LocalFolder &folder, const QString &name);
    void close();
    // Takes over the file `other` has open (closing this one's first).
    void takeFrom(LocalFile &other);

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    int lastError() const { return error_; }

    // Current size on disk; -1 on failure.
    qint64 size();
    // How many names the open file has (hard links); 0 on failure.
    int linkCount();
    bool truncate(qint64 length);
    qint64 position() const { return position_; }
    void seek(qint64 position) { position_ = position; }

    // Writes everything at the position and advances it; returns the bytes
    // written, fewer than `length` when the disk is full or the file is gone.
    qint64 write(const char *data, qint64 length);
    // Reads up to `length` bytes at the position and advances it; 0 at the
    // end of the file, -1 on failure.
    qint64 read(char *buffer, qint64 length);

private:
    int fd_ = -1;
    int error_ = 0;
    qint64 position_ = 0;
};

} // namespace platform
