#include "mainwindow/CommandLine.h"

#include "engine/TMFtp.h"
#include "mainwindow/Main.h"
#include "platform/BuildInfo.h"
#include "platform/EventLoop.h"
#include "queue/OverwriteDecision.h"
#include "queue/QueueModel.h"
#include "queue/TransferRunner.h"
#include "sites/PastURL.h"
#include "sites/SiteURL.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace mainwindow {
namespace {

void printLine(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Where the password of an address lies: after the first ':' that follows
// the scheme, up to the last '@'. Generous on purpose (a password may hold
// '@' and '/'); a port or a path it covers in a text that has no password
// only hides what needed no hiding. {-1, 0} when there is none.
template <typename Text>
std::pair<qsizetype, qsizetype> passwordSpan(const Text &text)
{
    const qsizetype scheme = text.indexOf("://");
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.lastIndexOf('@');
    if (at < start)
        return {-1, 0};
    const qsizetype colon = text.indexOf(':', start);
    if (colon < 0 || colon > at || colon + 1 == at)
        return {-1, 0};
    return {colon + 1, at - colon - 1};
}

} // namespace

QString CommandLineUsage()
{
    return QStringLiteral(
        "usage: bramblewayftp [ADDRESS] [--queue FILE] [--download REMOTE_PATH LOCAL_FOLDER]...\n"
        "                     [--upload LOCAL_PATH REMOTE_FOLDER]... [--run]\n"
        "                     [--exists ask|overwrite|resume|skip]\n"
        "                     [--password-file FILE|- | --password-env NAME]\n"
        "       bramblewayftp --version | --help\n"
        "  ADDRESS        ftp://user:password@host:port/path, opened as a pasted address;\n"
        "                 ftps:// for implicit TLS, ftpes:// for explicit TLS\n"
        "  --queue FILE   load a queue file at start-up\n"
        "  --download REMOTE_PATH LOCAL_FOLDER\n"
        "                 queue the remote file or folder for download into LOCAL_FOLDER\n"
        "  --upload LOCAL_PATH REMOTE_FOLDER\n"
        "                 queue the local file or folder for upload into REMOTE_FOLDER\n"
        "                 (both repeatable; added once logged in, after the queue file's\n"
        "                 entries, in the order given; relative remote paths start in the\n"
        "                 address's folder, relative local paths in the current folder)\n"
        "  --run          transfer the queue once logged in, then exit:\n"
        "                 status 0 when every entry was transferred, 1 otherwise\n"
        "  --exists WHAT  answer for every file that already exists (default: ask)\n"
        "  --password-file FILE\n"
        "                 the password for ADDRESS is the first line of FILE\n"
        "                 (- reads it from standard input); ADDRESS then names\n"
        "                 the user alone: ftp://user@host/path\n"
        "  --password-env NAME\n"
        "                 the password for ADDRESS is in environment variable NAME\n"
        "                 A password written in ADDRESS can be seen in the process\n"
        "                 list by other users of the computer: scripts use one of these.\n"
        "  --version      print the version and exit\n"
        "  --help         print this text and exit");
}

QString VersionText()
{
    return QStringLiteral("bramblewayftp %1").arg(QString::fromUtf8(platform::ProgramVersion));
}

std::optional<int> AnswerWithoutWindow(const QStringList &arguments)
{
    QString error;
    const std::optional<CommandLine> options = ParseCommandLine(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "bramblewayftp: %s\n%s\n", error.toLocal8Bit().constData(),
                     CommandLineUsage().toLocal8Bit().constData());
        return 2;
    }
    if (options->help || options->version) {
        const QString text = options->help ? CommandLineUsage() : VersionText();
        std::printf("%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
        return 0;
    }
    return std::nullopt;
}

QString RedactedAddress(const QString &text)
{
    const auto [start, length] = passwordSpan(text);
    if (start < 0)
        return text;
    return text.left(start) + QStringLiteral("***") + text.mid(start + length);
}

void HidePasswordsInArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (!arg.contains("://"))
            continue;
        const auto [start, length] = passwordSpan(arg);
        if (start >= 0)
            std::memset(argv[i] + start, '*', size_t(length));
    }
}

std::optional<QString> ReadScriptPassword(const CommandLine &options, QString *error)
{
    if (!options.passwordVariable.isEmpty()) {
        if (!qEnvironmentVariableIsSet(options.passwordVariable.toLocal8Bit().constData())) {
            *error = QStringLiteral("--password-env: %1 is not set").arg(options.passwordVariable);
            return std::nullopt;
        }
        return qEnvironmentVariable(options.passwordVariable.toLocal8Bit().constData());
    }
    if (options.passwordFile.isEmpty())
        return std::nullopt;
    QFile file;
    const bool standardInput = options.passwordFile == QLatin1String("-");
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(options.passwordFile), file.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("--password-file %1: %2").arg(options.passwordFile, file.errorString());
        return std::nullopt;
    }
    QByteArray line = file.readLine(MaxScriptPasswordBytes + 1);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxScriptPasswordBytes) {
        *error = QStringLiteral("--password-file %1: the first line is too long").arg(options.passwordFile);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(line);
}

std::optional<sites::ConnectRequest> AddressConnectRequest(const QString &address,
                                                           const std::optional<QString> &password)
{
    QString text = address.trimmed();
    if (password) {
        // "ftp://alice@host/": the user alone; a password written in the
        // address gives way to the one from the script.
        int schemeLength = 0;
        sites::TlsMode tls = sites::TlsMode::Off;
        const qsizetype at = text.indexOf(QLatin1Char('@'));
        if (!sites::ftpSchemeOf(text, &tls, &schemeLength) || at < schemeLength)
            return std::nullopt;
        const qsizetype colon = text.indexOf(QLatin1Char(':'), schemeLength);
        const qsizetype userEnd = colon >= 0 && colon < at ? colon : at;
        text = text.left(userEnd) + QStringLiteral(":@") + text.mid(at + 1);
    }
    sites::PastedURL url;
    if (sites::ParsePastedURL(text, &url) != sites::PasteResult::Ok || !sites::DecodePastedURL(&url))
        return std::nullopt;
    if (password) {
        // Taken as written: a password from a file or the environment is
        // not an address part, so "%41" stays "%41".
        if (url.userName.isEmpty())
            return std::nullopt;
        url.password = *password;
    }
    return sites::PastedConnectRequest(url);
}

std::optional<CommandLine> ParseCommandLine(const QStringList &arguments, QString *error)
{
    CommandLine out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--queue")) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("--queue needs a file name");
                return std::nullopt;
            }
            out.queueFile = arguments.at(++i);
        } else if (arg == QLatin1String("--download") || arg == QLatin1String("--upload")) {
            const bool download = arg == QLatin1String("--download");
            if (i + 2 >= arguments.size()) {
                *error = download ? QStringLiteral("--download needs REMOTE_PATH and LOCAL_FOLDER")
                                  : QStringLiteral("--upload needs LOCAL_PATH and REMOTE_FOLDER");
                return std::nullopt;
            }
            ScriptedTransfer t;
            t.download = download;
            const QString first = arguments.at(++i);
            const QString second = arguments.at(++i);
            t.remotePath = download ? first : second;
            t.localPath = download ? second : first;
            if (t.remotePath.isEmpty() || t.localPath.isEmpty()) {
                *error = QStringLiteral("%1 needs paths that are not empty").arg(arg);
                return std::nullopt;
            }
            out.transfers.append(t);
        } else if (arg == QLatin1String("--run")) {
            out.run = true;
        } else if (arg == QLatin1String("--exists")) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("--exists needs ask, overwrite, resume or skip");
                return std::nullopt;
            }
            const QString what = arguments.at(++i).toLower();
            if (what == QLatin1String("overwrite"))
                out.existsAnswer = queue::AnswerOverwrite();
            else if (what == QLatin1String("resume"))
                out.existsAnswer = queue::AnswerResume();
            else if (what == QLatin1String("skip"))
                out.existsAnswer = queue::AnswerCancel();
            else if (what != QLatin1String("ask")) {
                *error = QStringLiteral("--exists needs ask, overwrite, resume or skip, not \"%1\"").arg(what);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--password-file") || arg == QLatin1String("--password-env")) {
            const bool file = arg == QLatin1String("--password-file");
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                *error = file ? QStringLiteral("--password-file needs a file name, or - for standard input")
                              : QStringLiteral("--password-env needs the name of an environment variable");
                return std::nullopt;
            }
            if (!out.passwordFile.isEmpty() || !out.passwordVariable.isEmpty()) {
                *error = QStringLiteral("only one of --password-file and --password-env can be given");
                return std::nullopt;
            }
            (file ? out.passwordFile : out.passwordVariable) = arguments.at(++i);
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.help = true;
        } else if (arg == QLatin1String("--version")) {
            out.version = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option %1").arg(RedactedAddress(arg));
            return std::nullopt;
        } else if (out.address.isEmpty()) {
            out.address = arg;
        } else {
            *error = QStringLiteral("only one address can be given");
            return std::nullopt;
        }
    }
    if ((!out.passwordFile.isEmpty() || !out.passwordVariable.isEmpty()) && out.address.isEmpty() && !out.help
        && !out.version) {
        *error = QStringLiteral("a password needs an address with a user name");
        return std::nullopt;
    }
    if (out.run && out.address.isEmpty() && !out.help && !out.version) {
        *error = QStringLiteral("--run needs an address to connect to");
        return std::nullopt;
    }
    if (!out.transfers.isEmpty() && out.address.isEmpty() && !out.help && !out.version) {
        *error = QStringLiteral("--download and --upload need an address to connect to");
        return std::nullopt;
    }
    return out;
}

namespace {

// The entry of a folder's listing named exactly `name`; -1 when none is.
int exactIndex(const TMFtpFileInfoList &list, const QByteArray &name)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.FileName(i) == name)
            return i;
    return -1;
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QStringList AddScriptedTransfers(TMainForm &main, const QList<ScriptedTransfer> &transfers)
{
    TMFtp &ftp = *main.MFtp1();
    queue::TQueueModel &queue = *main.queueModel();
    QStringList refused;
    const QByteArray start = ftp.CurrentDirectory();
    const auto remoteBytes = [&](const QString &text) {
        return queue::FullRemotePath(start, ftp.EncodeName(text));
    };
    for (const ScriptedTransfer &t : transfers) {
        if (!ftp.Connected()) {
            refused << QStringLiteral("%1: the session has ended").arg(t.remotePath);
            continue;
        }
        const QString local = QDir::cleanPath(QFileInfo(t.localPath).absoluteFilePath());
        if (!t.download) {
            const QFileInfo info(local);
            const QByteArray remoteFolder = remoteBytes(t.remotePath);
            if (info.isDir())
                queue::AddUploadEntries(queue, false, {local}, remoteFolder, {});
            else if (info.isFile())
                queue::AddUploadEntries(queue, false, {}, remoteFolder, {local});
            else
                refused << QStringLiteral("%1: no such file or folder").arg(shownPath(t.localPath));
            continue;
        }
        // What the remote list would show: the name in its folder's listing.
        const QByteArray path = queue::TTransferRunner::WithoutTrailingSlashes(remoteBytes(t.remotePath));
        const QByteArray parent = queue::TTransferRunner::RemoteParent(path);
        const QByteArray name = queue::TTransferRunner::LastRemoteComponent(path);
        if (parent.isEmpty() || name.isEmpty() || queue::TTransferRunner::IsDotName(name)) {
            refused << QStringLiteral("%1: names no file or folder in a folder").arg(t.remotePath);
            continue;
        }
        if (ftp.CurrentDirectory() != parent) {
            ftp.ChangeDirectory(parent);
            ftp.WaitUntilIdle();
            if (!ftp.ChangeDirOK()) {
                refused << QStringLiteral("%1: its folder cannot be entered").arg(t.remotePath);
                continue;
            }
        }
        const bool folder = exactIndex(ftp.FolderList(), name) >= 0;
        const bool file = !folder && exactIndex(ftp.FileList(), name) >= 0;
        if (!folder && !file) {
            refused << QStringLiteral("%1: not found on the server").arg(t.remotePath);
            continue;
        }
        queue::AddDownloadEntries(queue, false, folder ? QList<QByteArray>{name} : QList<QByteArray>{}, local,
                                  file ? QList<QByteArray>{name} : QList<QByteArray>{}, ftp.CurrentDirectory(),
                                  ftp.FileList());
    }
    if (ftp.Connected() && ftp.CurrentDirectory() != start && !start.isEmpty()) {
        ftp.ChangeDirectory(start);
        ftp.WaitUntilIdle();
    }
    return refused;
}

std::optional<int> StartFromCommandLine(TMainForm &main, const CommandLine &options)
{
    if (!options.existsAnswer.isEmpty())
        main.setPresetAnswer(options.existsAnswer);
    main.setNonInteractive(options.run);
    // A scripted run transfers what it is given, not the queue the window
    // kept from its last use.
    if (options.run)
        main.queueModel()->clear();
    if (!options.queueFile.isEmpty() && !main.LoadQueueFrom(options.queueFile)) {
        printLine(QStringLiteral("%1: %2").arg(options.queueFile, QString::fromUtf8("打开队列错误。")));
        if (options.run)
            return 1;
    }
    QString lastError;
    struct ErrorListener
    {
        TMFtp *ftp;
        int slot;
        ~ErrorListener() { ftp->RemoveErrorListener(slot); }
    } listener{main.MFtp1(), main.MFtp1()->AddErrorListener([&lastError](QObject *, FtpError error, const QString &text) {
                   lastError = text.isEmpty() ? QString::fromLatin1(FtpErrorName(error)) : text;
               })};
    if (!options.address.isEmpty()) {
        QString error;
        const std::optional<QString> password = ReadScriptPassword(options, &error);
        if (!error.isEmpty()) {
            printLine(error);
            return options.run ? std::optional<int>(1) : std::nullopt;
        } else if (const std::optional<sites::ConnectRequest> request = AddressConnectRequest(options.address, password)) {
            main.ConnectToSite(*request);
        } else {
            // Never the password: the process list is not the only reader of
            // standard error (logs, terminals looked over a shoulder).
            printLine(QStringLiteral("%1: %2").arg(RedactedAddress(options.address),
                                                    QString::fromUtf8(sites::PasteErrorText).trimmed()));
            return options.run ? std::optional<int>(1) : std::nullopt;
        }
    }
    if (!options.run && options.transfers.isEmpty())
        return std::nullopt;

    // Wait for the login (or the end of every attempt), then add the
    // scripted entries and run the queue. Connect failures leave no reply
    // behind, so the last reported error gives the reason.
    TMFtp *ftp = main.MFtp1();
    while (!(ftp->LoggedIn() && !ftp->Busy() && main.operationMode() == omIdle)) {
        if (!ftp->Connecting() && !ftp->Connected() && !ftp->Retrying()) {
            QString reason = ftp->ErrorText();
            if (reason.isEmpty())
                reason = QString::fromLatin1(ftp->LastReply()).trimmed();
            if (reason.isEmpty())
                reason = lastError;
            printLine(QStringLiteral("login failed: %1").arg(reason));
            return options.run ? std::optional<int>(1) : std::nullopt;
        }
        platform::pumpEvents();
    }
    const QStringList refused = AddScriptedTransfers(main, options.transfers);
    for (const QString &line : refused)
        printLine(line);
    if (!options.run)
        return std::nullopt;
    main.popTransferAllQueueClick();

    queue::TQueueModel &queue = *main.queueModel();
    for (int row = 0; row < queue.count(); ++row) {
        const queue::QueueEntry &e = queue.entry(row);
        const QString status = e.status().isEmpty() ? QStringLiteral("not transferred") : e.status();
        printLine(QStringLiteral("%1: %2 %3 %4").arg(status, e.localPath(), e.action(),
                                                     queue.text(row, queue::RemotePathColumn)));
    }
    return queue.count() == 0 && refused.isEmpty() ? 0 : 1;
}

} // namespace mainwindow
