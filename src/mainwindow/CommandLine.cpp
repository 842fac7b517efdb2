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
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace mainwindow {
namespace {

void printLine(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

QString CommandLineUsage()
{
    return QStringLiteral(
        "usage: bramblewayftp [ADDRESS] [--queue FILE] [--download REMOTE_PATH LOCAL_FOLDER]...\n"
        "                     [--upload LOCAL_PATH REMOTE_FOLDER]... [--run]\n"
        "                     [--exists ask|overwrite|resume|skip]\n"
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

std::optional<sites::ConnectRequest> AddressConnectRequest(const QString &address)
{
    sites::PastedURL url;
    if (sites::ParsePastedURL(address.trimmed(), &url) != sites::PasteResult::Ok || !sites::DecodePastedURL(&url))
        return std::nullopt;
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
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.help = true;
        } else if (arg == QLatin1String("--version")) {
            out.version = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return std::nullopt;
        } else if (out.address.isEmpty()) {
            out.address = arg;
        } else {
            *error = QStringLiteral("only one address can be given");
            return std::nullopt;
        }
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
        if (const std::optional<sites::ConnectRequest> request = AddressConnectRequest(options.address)) {
            main.ConnectToSite(*request);
        } else {
            printLine(QStringLiteral("%1: %2").arg(options.address, QString::fromUtf8(sites::PasteErrorText).trimmed()));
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
