#include "mainwindow/CommandLine.h"

#include "engine/TMFtp.h"
#include "mainwindow/Main.h"
#include "platform/BuildInfo.h"
#include "platform/EventLoop.h"
#include "queue/OverwriteDecision.h"
#include "queue/QueueModel.h"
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
        "usage: bramblewayftp [ADDRESS] [--queue FILE] [--run] [--exists ask|overwrite|resume|skip]\n"
        "       bramblewayftp --version | --help\n"
        "  ADDRESS        ftp://user:password@host:port/path, opened as a pasted address;\n"
        "                 ftps:// for implicit TLS, ftpes:// for explicit TLS\n"
        "  --queue FILE   load a queue file at start-up\n"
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
    return out;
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
            if (options.run)
                return 1;
        }
    }
    if (!options.run)
        return std::nullopt;

    // Wait for the login (or the end of every attempt), then run the queue.
    // Connect failures leave no reply behind, so the last reported error
    // gives the reason.
    TMFtp *ftp = main.MFtp1();
    while (!(ftp->LoggedIn() && !ftp->Busy() && main.operationMode() == omIdle)) {
        if (!ftp->Connecting() && !ftp->Connected() && !ftp->Retrying()) {
            QString reason = ftp->ErrorText();
            if (reason.isEmpty())
                reason = QString::fromLatin1(ftp->LastReply()).trimmed();
            if (reason.isEmpty())
                reason = lastError;
            printLine(QStringLiteral("login failed: %1").arg(reason));
            return 1;
        }
        platform::pumpEvents();
    }
    main.popTransferAllQueueClick();

    queue::TQueueModel &queue = *main.queueModel();
    for (int row = 0; row < queue.count(); ++row) {
        const queue::QueueEntry &e = queue.entry(row);
        const QString status = e.status().isEmpty() ? QStringLiteral("not transferred") : e.status();
        printLine(QStringLiteral("%1: %2 %3 %4").arg(status, e.localPath(), e.action(),
                                                     queue.text(row, queue::RemotePathColumn)));
    }
    return queue.count() == 0 ? 0 : 1;
}

} // namespace mainwindow
