// sftpsh: drives an SFTP session from standard input, one command per line,
// and prints what the session reports, one line each:
//   log status|command|reply|error <text>     ok <operation>
//   error <operation> <result code> <text>
// Stops with exit status 1 at the first command that fails, 2 on a command
// it does not know.
//
// Commands:
//   set knownhosts FILE      the user's known_hosts (default: none)
//   set store FILE           the program's own host key store (default: none)
//   set key FILE             private key file for the next open
//   set agent SOCKET|off     the SSH agent's socket (default: $SSH_AUTH_SOCK)
//   set timeout SECONDS      no reply for this long: the connection is lost
//   set startdir DIR         folder to start in
//   trust off|once|always    answer to an unknown host key (default off)
//   passphrase TEXT          answer to "passphrase of the key file?"
//   answer TEXT...           answers to keyboard-interactive prompts
//   open HOST PORT USER [PASSWORD]
//   pwd                      print "pwd <current folder>"
//   cd DIR, mkdir DIR, rmdir DIR, del NAME, ren OLD NEW, chmod MODE NAME
//   ls [DIR]                 entries, folders first, one row each:
//                            d|f TAB name TAB size TAB date TAB attributes
//                            TAB owner TAB group TAB link
//   stat NAME                print "stat <size> <permissions in octal>"
//   get REMOTE LOCAL [OFFSET]   download (from OFFSET on: resume)
//   put LOCAL REMOTE [OFFSET]   upload
//   quit                     end the session and exit
// Names are sent as the bytes given.

#include "sftp/SftpSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using namespace sftp;

void PrintLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString KindName(TSftpLogKind kind)
{
    switch (kind) {
    case slCommand:
        return QStringLiteral("command");
    case slReply:
        return QStringLiteral("reply");
    case slError:
        return QStringLiteral("error");
    case slStatus:
        break;
    }
    return QStringLiteral("status");
}

class TConsolePrompter : public TSftpPrompter
{
public:
    THostKeyAnswer Trust = hkaRefuse;
    QByteArray Passphrase;
    QList<QByteArray> Answers;

    void AskHostKey(const THostKeyQuestion &q, std::function<void(THostKeyAnswer)> answer) override
    {
        PrintLine(QStringLiteral("hostkey %1 %2 %3")
                      .arg(q.State == hkChanged ? QStringLiteral("changed") : QStringLiteral("unknown"),
                           QString::fromLatin1(q.KeyType), QString::fromLatin1(q.Fingerprint)));
        answer(Trust);
    }
    void AskPassphrase(const QString &, int attempt, std::function<void(std::optional<QByteArray>)> answer) override
    {
        if (Passphrase.isEmpty() || attempt > 1)
            answer(std::nullopt);
        else
            answer(Passphrase);
    }
    void AskKeyboard(const TKeyboardQuestion &q, std::function<void(std::optional<QList<QByteArray>>)> answer) override
    {
        if (Answers.size() == q.Prompts.size())
            answer(Answers);
        else
            answer(std::nullopt);
    }
};

QList<QByteArray> Words(const QByteArray &line)
{
    QList<QByteArray> words;
    for (const QByteArray &w : line.split(' ')) {
        if (!w.isEmpty())
            words.append(w);
    }
    return words;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TSftpSession session;
    TConsolePrompter prompter;
    session.SetPrompter(&prompter);
    TSftpConnectSettings settings;
    QObject::connect(&session, &TSftpSession::LogLine, [](TSftpLogKind kind, const QString &text) {
        PrintLine(QStringLiteral("log %1 %2").arg(KindName(kind), text));
    });

    // Runs one operation and waits for its result.
    auto run = [&](const std::function<void()> &start) -> TSftpResult {
        TSftpResult result;
        QEventLoop loop;
        const auto connection = QObject::connect(&session, &TSftpSession::OperationFinished,
                                                 [&](TSftpOperation, const TSftpResult &r) {
                                                     result = r;
                                                     loop.quit();
                                                 });
        start();
        loop.exec();
        QObject::disconnect(connection);
        return result;
    };

    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QByteArray line = QByteArray::fromStdString(raw).trimmed();
        const QList<QByteArray> w = Words(line);
        if (w.isEmpty() || w[0].startsWith('#'))
            continue;
        const QByteArray command = w[0];
        const auto arg = [&](int i) { return i < w.size() ? w[i] : QByteArray(); };
        const auto text = [&](int i) { return QString::fromLocal8Bit(arg(i)); };
        TSftpResult result;
        if (command == "quit") {
            if (session.Connected())
                run([&] { session.Disconnect(); });
            return 0;
        } else if (command == "set" && w.size() >= 3) {
            const QByteArray what = w[1];
            if (what == "knownhosts")
                settings.KnownHostsFile = text(2);
            else if (what == "store")
                settings.HostKeyStore = text(2);
            else if (what == "key")
                settings.KeyFile = text(2);
            else if (what == "agent") {
                settings.UseAgent = arg(2) != "off";
                settings.AgentSocket = settings.UseAgent ? text(2) : QString();
            } else if (what == "timeout")
                settings.TimeoutSeconds = arg(2).toInt();
            else if (what == "startdir")
                settings.StartFolder = arg(2);
            else {
                PrintLine(QStringLiteral("unknown setting %1").arg(QString::fromUtf8(what)));
                return 2;
            }
            continue;
        } else if (command == "trust") {
            prompter.Trust = arg(1) == "always" ? hkaTrustAlways : arg(1) == "once" ? hkaTrustOnce : hkaRefuse;
            continue;
        } else if (command == "passphrase") {
            prompter.Passphrase = line.mid(line.indexOf(' ') + 1);
            continue;
        } else if (command == "answer") {
            prompter.Answers = w.mid(1);
            continue;
        } else if (command == "open" && w.size() >= 4) {
            settings.Host = text(1);
            settings.Port = quint16(arg(2).toUInt());
            settings.User = arg(3);
            settings.Password = arg(4);
            result = run([&] { session.Connect(settings); });
        } else if (command == "pwd") {
            PrintLine(QStringLiteral("pwd ") + QString::fromUtf8(session.CurrentDirectory()));
            continue;
        } else if (command == "cd" && w.size() == 2) {
            result = run([&] { session.ChangeDirectory(arg(1)); });
        } else if (command == "ls") {
            result = run([&] { session.List(arg(1)); });
            if (result.Ok()) {
                for (const auto *list : {&session.FolderList(), &session.FileList()}) {
                    const char kind = list == &session.FolderList() ? 'd' : 'f';
                    for (int i = 0; i < list->Count(); ++i) {
                        const MFtpFileInfo e = list->GetInfo(i);
                        PrintLine(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
                                      .arg(QChar::fromLatin1(kind), QString::fromUtf8(e.FileName),
                                           QString::fromUtf8(e.FileSize), QString::fromUtf8(e.ModifiedDate),
                                           QString::fromUtf8(e.Attributes), QString::fromUtf8(e.Owner),
                                           QString::fromUtf8(e.Group), QString::fromUtf8(e.LinkTo)));
                    }
                }
            }
        } else if (command == "stat" && w.size() == 2) {
            result = run([&] { session.Stat(arg(1)); });
            if (result.Ok())
                PrintLine(QStringLiteral("stat %1 %2")
                              .arg(quint64(session.Attributes().Size))
                              .arg(session.Attributes().Permissions & 07777, 0, 8));
        } else if (command == "get" && w.size() >= 3) {
            result = run([&] { session.Download(arg(1), text(2), arg(3).toLongLong()); });
        } else if (command == "put" && w.size() >= 3) {
            result = run([&] { session.Upload(text(1), arg(2), arg(3).toLongLong()); });
        } else if (command == "mkdir" && w.size() == 2) {
            result = run([&] { session.MakeDirectory(arg(1)); });
        } else if (command == "rmdir" && w.size() == 2) {
            result = run([&] { session.RemoveDirectory(arg(1)); });
        } else if (command == "del" && w.size() == 2) {
            result = run([&] { session.DeleteFile(arg(1)); });
        } else if (command == "ren" && w.size() == 3) {
            result = run([&] { session.Rename(arg(1), arg(2)); });
        } else if (command == "chmod" && w.size() == 3) {
            result = run([&] { session.ChangeMode(arg(2), arg(1).toUInt(nullptr, 8)); });
        } else {
            PrintLine(QStringLiteral("unknown command: ") + QString::fromUtf8(line));
            return 2;
        }
        if (!result.Ok()) {
            PrintLine(QStringLiteral("error %1 %2 %3").arg(QString::fromUtf8(command)).arg(int(result.Code)).arg(result.Text));
            return 1;
        }
        PrintLine(QStringLiteral("ok ") + QString::fromUtf8(command));
    }
    if (session.Connected())
        run([&] { session.Disconnect(); });
    return 0;
}
