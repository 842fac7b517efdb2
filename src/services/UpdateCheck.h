#pragma once
// The update check's rules without the window: the version description
// (version.ini, signed: UpdateSignature.h), which versions count as new,
// the choice of a download address, the checks a downloaded program file
// must pass before it may replace the running one, and the script that
// starts the new program once the old one has ended.
//
// version.ini:
//   [information]  version=<text>  FileSize=<bytes>  SHA256=<64 hex digits>
//   [DownLoadPath] <any key>=<address>  (one or more)
//   [Signature]    Ed25519=<signature>  (the last section)

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QRandomGenerator;

namespace services {

// The version of this build: a published version is new when it is higher.
inline constexpr const char *ProgramVersion = "3.6";
inline constexpr const char *VersionFileName = "version.ini";
// A version description larger than this is not one.
inline constexpr qint64 MaxDescriptionBytes = 64 * 1024;

struct VersionDescription
{
    QString version;
    qint64 fileSize = -1;   // -1: missing or not a number
    QByteArray sha256;      // 32 bytes; empty when the key is missing
    bool sha256Malformed = false;
    QStringList addresses;  // the values of [DownLoadPath], in file order
};

// Reads a description's text (for a fetched one, the signed part that
// VerifiedDescription gives); false when it is empty.
bool ParseVersionDescription(const QByteArray &text, VersionDescription *description);
// Reads version.ini as it stands (no signature is checked); false when the
// file is missing or empty.
bool ReadVersionDescription(const QString &path, VersionDescription *description);

// A version is decimal numbers joined by dots ("3.7", "3.10.2"); false for
// any other text.
bool ParseVersion(const QString &text, QList<int> *numbers);
// Whether `published` is higher than `current`, number by number (a missing
// number counts as 0: "3.7" equals "3.7.0"). False when either is no
// version: an older, equal or unreadable version is never offered.
bool IsHigherVersion(const QString &published, const QString &current);
bool IsNewVersion(const VersionDescription &description);

// What stands in the way of downloading the published file.
enum class DescriptionProblem {
    None,
    NoFileSize,       // FileSize missing, not a number, or not above 0
    NoAddress,        // no usable http or https address in [DownLoadPath]
    BadChecksum,      // SHA256 present but not 64 hexadecimal digits
    NoChecksum,       // SHA256 missing: the signature covers the file only through it
};
DescriptionProblem CheckDescription(const VersionDescription &description, const QUrl &serviceBase);

// The usable download addresses: absolute http and https addresses, and
// addresses relative to the update service.
QList<QUrl> DownloadAddresses(const VersionDescription &description, const QUrl &serviceBase);

// One of the addresses, uniformly at random; empty for none.
QUrl PickDownloadAddress(const QList<QUrl> &addresses, QRandomGenerator &random);

// "<program>~": where the new program file is downloaded.
QString DownloadTargetFor(const QString &programFile);
// "<folder>/<program name without extension>.sh": the replacement script.
QString ScriptPathFor(const QString &programFile);

// Whether the program file may be replaced: it exists and can be written,
// and so can its folder (the new file is put in place by a rename there).
bool CanReplaceProgram(const QString &programFile);

// Whether a program may replace itself at all: not when it is installed
// (platform::isInstalledProgramFolder for its folder and `installBinDir`)
// and not when it runs as the superuser (`euid` 0). Such a program only
// tells where the new version is.
bool MayReplaceItself(const QString &programFile, const QString &installBinDir, unsigned euid);

enum class DownloadVerdict {
    Ok,
    SizeWrong,        // size differs from FileSize (also: file missing)
    ChecksumWrong,    // SHA-256 differs from SHA256
    ChecksumMissing,  // no SHA256 where one is required
    NotExecutable,    // not a program of this platform
};

// Checks the downloaded file through its open handle, in this order: size,
// checksum, executable. `reference` is a program file of this platform
// (the running program) whose file format, word size, byte order and
// machine the download must share.
DownloadVerdict VerifyDownload(int fd, const VersionDescription &description, const QString &reference);

// Whether `candidate` (a file, or an open handle) is an ELF executable or
// shared object for the same class, byte order and machine as `reference`.
bool IsExecutableFor(const QString &candidate, const QString &reference);
bool IsExecutableFor(int fd, const QString &reference);

// The SHA-256 of a file or an open handle (read from its start); empty when
// it cannot be read.
QByteArray FileSha256(const QString &path);
QByteArray Sha256Of(int fd);

// The downloaded program file beside the running one. Every step works in
// the program's folder as opened once by Create, on the file as created
// there, never on whatever a name points to later.
class UpdateDownload
{
public:
    UpdateDownload() = default;
    UpdateDownload(const UpdateDownload &) = delete;
    UpdateDownload &operator=(const UpdateDownload &) = delete;
    ~UpdateDownload(); // closes; removes nothing

    // Creates `path` for writing and reading: exclusively (O_EXCL), never
    // through a link (O_NOFOLLOW), owner-only. An entry an earlier run left
    // at that name is removed first (the entry: a link's target is never
    // touched). False when the file cannot be made.
    bool Create(const QString &path);
    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }

    // Puts the checked file in the place of `program` (a name in the same
    // folder), once its name is seen to still be this very file (the same
    // device and inode, a regular file). The two names are exchanged, so the
    // old program stays under the download's name until the script removes
    // it; a file system that cannot exchange names gets a plain rename over
    // the program. False, and nothing moved, when the name is no longer the
    // checked file or the rename fails.
    bool PutInPlace(const QString &program);
    // Whether PutInPlace exchanged the names (Undo can put them back).
    bool exchanged() const { return exchanged_; }
    // After an exchange: the old program back in its place, the new one
    // back under the download's name.
    bool Undo(const QString &program);
    // Removes the download's name when it still is this file; closes.
    void Discard();

private:
    bool nameIsOurs() const;
    void close();

    int folder_ = -1;
    int fd_ = -1;
    QByteArray name_;
    bool exchanged_ = false;
};

// The replacement script (POSIX shell): waits until process `pid` has ended,
// removes `previous` (the old program, which the new one has already
// replaced), starts `program` in `program`'s folder, and deletes itself
// (`script`).
QByteArray ReplacementScript(const QString &program, const QString &previous, const QString &script, qint64 pid);

// Writes the script, owner-only, created exclusively and never through a
// link (an entry left at its name is removed first); false when it cannot
// be written.
bool WriteReplacementScript(const QString &script, const QByteArray &text);

// Starts the script detached from this program with /bin/sh; false when it
// could not be started.
bool StartReplacementScript(const QString &script);

// The text in single quotes for the shell, whatever it contains.
QByteArray ShellQuote(const QByteArray &text);

} // namespace services
