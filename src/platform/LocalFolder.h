#pragma once
// An open local folder. Files and subfolders are named relative to its
// handle, never by a path that is looked up again, so a link planted in a
// folder on the way (by anyone else who may write there) cannot send a
// transfer somewhere else. Copies share one handle; it closes with the last.

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// What a name of a folder is, the name itself looked at (a link is a link).
enum class EntryKind { Missing, File, Folder, Link, Other };

class LocalFolder
{
public:
    LocalFolder() = default;

    // The folder at `path`. Links on the way are followed: the path is the
    // user's own choice. !isOpen() with lastError() when it cannot be opened.
    static LocalFolder open(const QString &path);

    // The subfolder `name`, never entered through a link. With `create` a
    // missing subfolder is made first. Fails (ELOOP for a link, ENOTDIR for
    // anything else that is not a folder) rather than follow anything.
    LocalFolder child(const QString &name, bool create) const;

    bool isOpen() const { return handle_ != nullptr; }
    int descriptor() const;
    int lastError() const { return error_; }
    // The path the folder was opened as (for messages and the pane).
    QString path() const { return path_; }
    QString filePath(const QString &name) const;

    EntryKind kindOf(const QString &name) const;
    // The names in the folder, without "." and ".."; empty with *error set
    // when it cannot be read.
    QStringList entryNames(int *error = nullptr) const;
    // Where the folder really is now (all links resolved); empty when the
    // system cannot say.
    QString realPath() const;

    // True when the name is one folder entry: not empty, not "." or "..",
    // without "/".
    static bool isPlainName(const QString &name);

private:
    struct Handle;
    std::shared_ptr<Handle> handle_;
    QString path_;
    int error_ = 0;
};

// The real path of an open descriptor (all links resolved); empty when the
// system cannot say.
QString descriptorPath(int fd);

// True when `inner` is `outer` or lies below it; both real paths.
bool realPathInside(const QString &inner, const QString &outer);

} // namespace platform
