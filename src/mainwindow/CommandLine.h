#pragma once
// The program's command line:
//   bramblewayftp [ADDRESS] [--queue FILE] [--download REMOTE_PATH LOCAL_FOLDER]...
//                 [--upload LOCAL_PATH REMOTE_FOLDER]... [--run]
//                 [--exists ask|overwrite|resume|skip]
//                 [--password-file FILE|- | --password-env NAME]
//   bramblewayftp --version | --help
// ADDRESS is an ftp:// address opened as a pasted one is; --queue loads a
// queue file at start-up; --download and --upload add entries once logged
// in, as the panes' "添加到队列" does, after the queue file's entries and in
// their own order; --run transfers the queue once logged in and ends the
// program when it is done (status 0 only when every entry was transferred);
// --exists answers the existing-file question for every file instead of
// asking. --password-file (a file's first line; "-" reads standard input)
// and --password-env (an environment variable) give the password for
// ADDRESS, so that scripts need not put it where the process list shows it;
// ADDRESS then names the user alone ("ftp://alice@host/"). No password is
// ever printed: addresses in messages show "***" for it.

#include "sites/ConnectRequest.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mainwindow {

class TMainForm;

// One --download or --upload, as given.
struct ScriptedTransfer
{
    bool download = true;
    QString remotePath; // download: the file or folder; upload: the folder that receives it
    QString localPath;  // download: the folder that receives it; upload: the file or folder

    bool operator==(const ScriptedTransfer &) const = default;
};

struct CommandLine
{
    QString address;
    QString queueFile;
    QList<ScriptedTransfer> transfers;
    bool run = false;
    // "Overwrite", "Resume" or "Cancel"; empty: ask with the dialog.
    QString existsAnswer;
    bool help = false;
    bool version = false;
    QString passwordFile;     // "-": standard input
    QString passwordVariable; // name of an environment variable
};

// Longest password line read from a file or standard input.
inline constexpr qsizetype MaxScriptPasswordBytes = 4096;

// The password --password-file or --password-env names: the first line (its
// line end removed) or the variable's value. std::nullopt when neither was
// given; std::nullopt with *error set when the source cannot be read.
std::optional<QString> ReadScriptPassword(const CommandLine &options, QString *error);

// `text` with the password of an address ("ftp://alice:S3cret@host/")
// replaced by "***"; other texts unchanged.
QString RedactedAddress(const QString &text);

// Overwrites the passwords of address arguments in place with '*', so that
// the process list stops showing them once the program has read them.
void HidePasswordsInArguments(int argc, char **argv);

// The options of `arguments` (without the program name); std::nullopt with
// *error set when they cannot be used.
std::optional<CommandLine> ParseCommandLine(const QStringList &arguments, QString *error);

QString CommandLineUsage();

// "bramblewayftp" and the version of this build.
QString VersionText();

// Handles what needs no window: --help and --version print to standard
// output and give 0; options that cannot be used print the reason and the
// usage to standard error and give 2. std::nullopt: the program starts.
// Needs no application object (so it works without a display).
std::optional<int> AnswerWithoutWindow(const QStringList &arguments);

// The connection an ADDRESS asks for. The address is split as a pasted one
// is (blanks around it ignored); then each part is percent-decoded, since
// browsers and file managers hand over encoded addresses: "%" and two hex
// digits become a byte, the bytes read as UTF-8 (a part whose bytes are not
// UTF-8, or whose "%" starts no escape, stays as written). std::nullopt when
// the address is not usable, also when a decoded part holds a control
// character.
// With `password` (from ReadScriptPassword) the address names the user
// without a password, and the password is taken from there; an address
// without a user is then not usable.
std::optional<sites::ConnectRequest> AddressConnectRequest(const QString &address,
                                                           const std::optional<QString> &password = std::nullopt);

// Applies the options to a created, shown main window. With --run it
// returns the exit status when the run has ended (the event loop runs
// meanwhile); without it, std::nullopt once the address is opened, the
// queue loaded and (after the login) the --download and --upload entries
// added; the caller then runs the event loop.
std::optional<int> StartFromCommandLine(TMainForm &main, const CommandLine &options);

// Adds the entries of --download and --upload to the window's queue as the
// panes' "添加到队列" does: a remote path is looked up in the listing of its
// folder (the engine changes there, then back) to tell a file from a folder;
// a local path becomes absolute. Needs a logged-in, idle engine. Returns the
// transfers that could not be added, each with the reason ("PATH: why").
QStringList AddScriptedTransfers(TMainForm &main, const QList<ScriptedTransfer> &transfers);

} // namespace mainwindow
