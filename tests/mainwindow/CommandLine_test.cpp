// The program's command line: the options, what an ADDRESS connects to (the
// same as the paste window, with encoded addresses decoded), and what the
// program answers without opening a window.

#include "mainwindow/CommandLine.h"
#include "platform/BuildInfo.h"
#include "sites/PastURL.h"
#include "ui/MessageBoxes.h"

#include "../support/LocalFiles.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"

#include <QLineEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mainwindow;
using sites::ConnectRequest;

namespace {

TEST(CommandLineOptions, VersionAndHelp)
{
    struct Case
    {
        QStringList arguments;
        bool help;
        bool version;
    };
    const Case cases[] = {
        {{"--version"}, false, true},
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--run", "--help"}, true, false},
        {{"--version", "ftp://h/"}, false, true},
        {{"ftp://h/"}, false, false},
    };
    for (const Case &c : cases) {
        QString error;
        const auto options = ParseCommandLine(c.arguments, &error);
        ASSERT_TRUE(options) << c.arguments.join(' ').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(options->help, c.help) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(options->version, c.version) << c.arguments.join(' ').toStdString();
    }
}

// What the paste window hands to the main window for `text`.
std::optional<ConnectRequest> pasted(const QString &text)
{
    sites::TPastFtpURL w;
    w.urlEdit()->setText(text);
    w.OkClicked();
    return w.confirmed() ? std::optional<ConnectRequest>(w.connectRequest()) : std::nullopt;
}

TEST(CommandLineAddress, ConnectsAsThePasteWindowDoes)
{
    ui::SetMessageBoxHook([](ui::MessageKind, const QString &) { return true; });
    const QString addresses[] = {
        "ftp://demo:pw@127.0.0.1:2121/pub/",
        "FTP://example.org",
        "ftp://example.org/pub/linux/",
        "ftp://u:p@ss@host/x",
        "ftp://u:@host:21",
        "  ftp://host/a b/  ",
        "ftp://user@host/",
        "ftp://host:abc/",
        "http://host/",
    };
    for (const QString &address : addresses)
        EXPECT_EQ(AddressConnectRequest(address), pasted(address)) << address.toStdString();
    ui::SetMessageBoxHook({});
}

TEST(CommandLineAddress, EncodedPartsAreDecoded)
{
    struct Case
    {
        QString address;
        QString server, userName, password, path;
    };
    const Case cases[] = {
        // What a browser or file manager hands over for a folder with a
        // Chinese name and a blank.
        {"ftp://h/pub/%E4%B8%AD%E6%96%87%20%E7%9B%AE%E5%BD%95/", "h", "anonymous", "visit@", "/pub/中文 目录/"},
        {"ftp://h/pub/%e4%b8%ad/", "h", "anonymous", "visit@", "/pub/中/"},
        // Credentials holding the separators, escaped: decoded after the split.
        {"ftp://me%40home:p%3Aw%40rd@h:2121/", "h", "me@home", "p:w@rd", "/"},
        {"ftp://u:p@h/a%2Fb", "h", "u", "p", "/a/b"},
        // "%" that starts no escape leaves its part as written.
        {"ftp://u:100%@h/50%/%41", "h", "u", "100%", "/50%/%41"},
        {"ftp://u:p@h/x%4", "h", "u", "p", "/x%4"},
        {"ftp://u:p@h/%zz%41", "h", "u", "p", "/%zz%41"},
        // Escapes that are not UTF-8 (a GBK name) stay as written.
        {"ftp://h/%D6%D0%CE%C4/", "h", "anonymous", "visit@", "/%D6%D0%CE%C4/"},
        {"ftp://%68ost/", "host", "anonymous", "visit@", "/"},
    };
    for (const Case &c : cases) {
        const std::optional<ConnectRequest> r = AddressConnectRequest(c.address);
        ASSERT_TRUE(r) << c.address.toStdString();
        EXPECT_EQ(r->server, c.server) << c.address.toStdString();
        EXPECT_EQ(r->userName, c.userName) << c.address.toStdString();
        EXPECT_EQ(r->password, c.password) << c.address.toStdString();
        EXPECT_EQ(r->urlPath, c.path) << c.address.toStdString();
        EXPECT_TRUE(r->fromPastedURL);
    }
}

TEST(CommandLineAddress, ControlCharactersAreRefused)
{
    // A line break would end the command the part goes into.
    const QString addresses[] = {
        "ftp://h/pub%0D%0ADELE%20x",
        "ftp://u%0A:p@h/",
        "ftp://u:p%00@h/",
        "ftp://h%09/",
        "ftp://h/a%7F",
    };
    for (const QString &address : addresses)
        EXPECT_FALSE(AddressConnectRequest(address)) << address.toStdString();
}

TEST(CommandLinePassword, NeverPrinted)
{
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {
        {"ftp://alice:S3cretPw@host/pub/", "ftp://alice:***@host/pub/"},
        {"ftps://alice:S3cretPw@[::1]:990", "ftps://alice:***@[::1]:990"},
        {"ftp://alice:p@ss/w@rd@host/", "ftp://alice:***@host/"},
        {"ftp://alice:S3cretPw@", "ftp://alice:***@"},
        {"alice:S3cretPw@host", "alice:***@host"},
        {"ftp://host/pub/", "ftp://host/pub/"},
        {"ftp://alice@host/", "ftp://alice@host/"},
        {"ftp://alice:@host/", "ftp://alice:@host/"},
        {"--queue", "--queue"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RedactedAddress(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;

    // The arguments the process list shows, rewritten in place.
    QByteArray address = "ftp://alice:S3cretPw@host/";
    QByteArray other = "--run";
    char program[] = "bramblewayftp";
    char *argv[] = {program, address.data(), other.data(), nullptr};
    HidePasswordsInArguments(3, argv);
    EXPECT_EQ(QByteArray(argv[1]), QByteArray("ftp://alice:********@host/"));
    EXPECT_EQ(QByteArray(argv[2]), QByteArray("--run"));
}

TEST(CommandLinePassword, FromAFileOrTheEnvironment)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("S3cret pw\r\nsecond line\n");
    f.close();
    qputenv("BW_TEST_SCRIPT_PASSWORD", "from env");
    qunsetenv("BW_TEST_UNSET_PASSWORD");
    const struct
    {
        QStringList arguments;
        std::optional<QString> password;
        bool error;
    } cases[] = {
        {{"ftp://u@h/", "--password-file", file}, QStringLiteral("S3cret pw"), false},
        {{"ftp://u@h/", "--password-env", "BW_TEST_SCRIPT_PASSWORD"}, QStringLiteral("from env"), false},
        {{"ftp://u@h/", "--password-env", "BW_TEST_UNSET_PASSWORD"}, std::nullopt, true},
        {{"ftp://u@h/", "--password-file", dir.filePath(QStringLiteral("none"))}, std::nullopt, true},
        {{"ftp://u:p@h/"}, std::nullopt, false},
    };
    for (const auto &c : cases) {
        QString error;
        const auto options = ParseCommandLine(c.arguments, &error);
        ASSERT_TRUE(options) << error.toStdString();
        error.clear();
        EXPECT_EQ(ReadScriptPassword(*options, &error), c.password) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(!error.isEmpty(), c.error) << error.toStdString();
    }
    qunsetenv("BW_TEST_SCRIPT_PASSWORD");

    for (const QStringList &wrong : {QStringList{"ftp://u@h/", "--password-file"},
                                     QStringList{"ftp://u@h/", "--password-env", ""},
                                     QStringList{"ftp://u@h/", "--password-file", "a", "--password-env", "B"},
                                     QStringList{"--password-env", "B"}}) {
        QString error;
        EXPECT_FALSE(ParseCommandLine(wrong, &error)) << wrong.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(CommandLinePassword, TakesThePlaceOfTheAddresssOwn)
{
    const struct
    {
        const char *address;
        bool usable;
        const char *user;
    } cases[] = {
        {"ftp://alice@h/pub/", true, "alice"},
        {"ftp://alice:old@h:2121/", true, "alice"},
        {"ftp://alice:@h/", true, "alice"},
        {"ftpes://alice@h/", true, "alice"},
        {"ftp://h/", false, ""},
        {"ftp://:x@h/", false, ""},
        {"http://alice@h/", false, ""},
    };
    for (const auto &c : cases) {
        const auto r = AddressConnectRequest(QString::fromUtf8(c.address), QStringLiteral("p@ss:word"));
        ASSERT_EQ(r.has_value(), c.usable) << c.address;
        if (!r)
            continue;
        EXPECT_EQ(r->userName, QString::fromUtf8(c.user)) << c.address;
        EXPECT_EQ(r->password, QStringLiteral("p@ss:word")) << c.address;
        EXPECT_FALSE(r->anonymous);
        EXPECT_EQ(r->server, QStringLiteral("h"));
    }
    EXPECT_EQ(AddressConnectRequest(QStringLiteral("ftp://alice:old@h:2121/x"), QStringLiteral("new"))->port, 2121);
    EXPECT_EQ(AddressConnectRequest(QStringLiteral("ftp://alice:old@h:2121/x"), QStringLiteral("new"))->urlPath,
              QStringLiteral("/x"));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the program without any display: an application object could not be
// made, so everything asked here must be answered before one exists.
struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QStringList &arguments, const QProcessEnvironment &extra = {},
                      const QByteArray &input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BW_PROGRAM), arguments);
    p.write(input);
    p.closeWriteChannel();
    ProgramRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

TEST(CommandLineProgram, AnswersWithoutAWindow)
{
    const QString version = QStringLiteral("bramblewayftp %1\n").arg(QString::fromUtf8(platform::ProgramVersion));
    struct Case
    {
        QStringList arguments;
        int status;
        QString outStart; // standard output begins with it
        QString errContains;
    };
    const Case cases[] = {
        {{"--version"}, 0, version, ""},
        {{"--version", "ftp://127.0.0.1/"}, 0, version, ""},
        {{"--help"}, 0, "usage: bramblewayftp [ADDRESS]", ""},
        {{"--frobnicate"}, 2, "", "unknown option --frobnicate"},
        {{"--run"}, 2, "", "--run needs an address"},
        {{"--download", "/pub/a.txt", "/tmp"}, 2, "", "--download and --upload need an address"},
        {{"ftp://127.0.0.1/", "--upload", "a.txt"}, 2, "", "--upload needs LOCAL_PATH and REMOTE_FOLDER"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runProgram(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, c.status) << name << "\n" << run.err.toStdString();
        if (c.outStart.isEmpty())
            EXPECT_TRUE(run.out.isEmpty()) << name;
        else
            EXPECT_TRUE(run.out.startsWith(c.outStart)) << name << ": " << run.out.toStdString();
        if (!c.errContains.isEmpty()) {
            EXPECT_TRUE(run.err.contains(c.errContains)) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("usage:"))) << name;
        }
    }
    // The help names every option.
    const QString help = runProgram({"--help"}).out;
    for (const char *option : {"ADDRESS", "--queue", "--download", "--upload", "--run", "--exists",
                               "--password-file", "--password-env", "--version", "--help"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

TEST(CommandLineOptions, DownloadsAndUploadsInTheirOrder)
{
    QString error;
    const auto options = ParseCommandLine({"ftp://h/", "--download", "/pub/docs", "/home/u/다운로드", "--run",
                                           "--upload", "site", "/www", "--download", "a.txt", "."},
                                          &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_TRUE(options->run);
    EXPECT_EQ(options->transfers,
              (QList<ScriptedTransfer> {{true, "/pub/docs", QString::fromUtf8("/home/u/다운로드")},
                                        {false, "/www", "site"},
                                        {true, "a.txt", "."}}));
    const QList<QStringList> bad = {
        {"ftp://h/", "--download"},
        {"ftp://h/", "--download", "/pub/a"},
        {"ftp://h/", "--upload", "", "/www"},
        {"--upload", "a", "/www"},
    };
    for (const QStringList &args : bad) {
        error.clear();
        EXPECT_FALSE(ParseCommandLine(args, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// A script downloads into a folder whose name no queue file could hold.
TEST(CommandLineProgram, DownloadIntoAFolderGbkCannotHold)
{
    testsupport::PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    testsupport::writeFile(server.root() + QStringLiteral("/pub/a.txt"), "file a");
    testsupport::writeFile(server.root() + QStringLiteral("/pub/docs/b.txt"), "file b");
    QTemporaryDir home;
    QTemporaryDir local;
    const QString target = local.filePath(QString::fromUtf8("다운로드 📥"));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    extra.insert(QStringLiteral("BRAMBLEWAY_HOME"), home.path());
    const ProgramRun run = runProgram({QStringLiteral("ftp://user:pass@127.0.0.1:%1/pub/").arg(server.port()),
                                       "--download", "a.txt", target, "--download", "/pub/docs", target, "--run"},
                                      extra);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(testsupport::readFile(target + QStringLiteral("/a.txt")), QByteArray("file a"));
    EXPECT_EQ(testsupport::readFile(target + QStringLiteral("/docs/b.txt")), QByteArray("file b"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {target.mid(local.path().size() + 1)});
}

// A loopback port nobody listens on.
quint16 closedLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A settings folder whose Config.ini holds `config`.
void writeConfig(const QTemporaryDir &home, const QByteArray &config)
{
    QFile f(home.filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(config);
}

// A run whose server cannot be reached says why, after the configured retries.
TEST(CommandLineProgram, RunSaysWhyTheLoginFailed)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    writeConfig(home, "[Option]\r\nConnectRetries=1\r\nConnectRetryInterval=5\r\n");
    const quint16 closedPort = closedLoopbackPort();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    extra.insert(QStringLiteral("BRAMBLEWAY_HOME"), home.path());
    const ProgramRun run = runProgram({"--run", QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(closedPort)}, extra);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("login failed: Connection Refused"))) << run.err.toStdString();
}

// A script gives the password on standard input or in the environment; a
// wrong one fails the run, and a refused address never shows its password.
TEST(CommandLineProgram, ScriptPasswordsReachTheServerAndAreNeverShown)
{
    testsupport::PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    extra.insert(QStringLiteral("BRAMBLEWAY_HOME"), home.path());
    const QString address = QStringLiteral("ftp://%1@127.0.0.1:%2/").arg(QLatin1String(server.User)).arg(server.port());

    struct Case
    {
        const char *what;
        QStringList arguments;
        QByteArray input;
        QString variable;
        int status;
    };
    const Case cases[] = {
        {"standard input", {"--run", "--password-file", "-", address}, QByteArray(server.Password) + "\n", {}, 0},
        {"environment", {"--run", "--password-env", "BW_TEST_PW", address}, {}, QString::fromLatin1(server.Password), 0},
        {"wrong password", {"--run", "--password-env", "BW_TEST_PW", address}, {}, QStringLiteral("n0tIt"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = extra;
        if (!c.variable.isEmpty())
            env.insert(QStringLiteral("BW_TEST_PW"), c.variable);
        const ProgramRun run = runProgram(c.arguments, env, c.input);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_EQ(run.err.contains(QStringLiteral("login failed")), c.status != 0) << run.err.toStdString();
    }

    const ProgramRun refused = runProgram({"--run", "ftp://alice:S3cretPw@"}, extra);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ftp://alice:***@: URL地址错误"))) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains(QStringLiteral("S3cretPw"))) << refused.err.toStdString();
}

// The process list shows the arguments: the password is gone from there once
// the program has read it.
TEST(CommandLineProgram, ThePasswordLeavesTheProcessList)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("Config.ini"));
    writeConfig(home, "[Option]\r\nConnectRetries=1\r\nConnectRetryInterval=100\r\n");
    const quint16 closedPort = closedLoopbackPort();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("BRAMBLEWAY_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BW_PROGRAM), {QStringLiteral("ftp://alice:S3cretPw@127.0.0.1:%1/").arg(closedPort)});
    ASSERT_TRUE(p.waitForStarted());
    // The window writes its layout once it is made, well after the arguments were read.
    QDeadlineTimer deadline(30000);
    while (!readAll(config).contains("Screen=") && !deadline.hasExpired())
        p.waitForFinished(20);
    const QByteArray cmdline = readAll(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    p.kill();
    p.waitForFinished();
    ASSERT_FALSE(cmdline.isEmpty());
    EXPECT_FALSE(cmdline.contains("S3cretPw")) << cmdline.toStdString();
    EXPECT_TRUE(cmdline.contains("ftp://alice:********@127.0.0.1")) << cmdline.toStdString();
}

// Ended from outside (the desktop session ending, kill), the program ends as
// its close button ends it: the window's settings are saved.
TEST(CommandLineProgram, TerminationRequestSavesTheSettings)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("Config.ini"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("BRAMBLEWAY_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BW_PROGRAM), QStringList());
    ASSERT_TRUE(p.waitForStarted());
    // The settings file is first written while the windows are made.
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(config) && !deadline.hasExpired())
        p.waitForFinished(20);
    ASSERT_TRUE(QFile::exists(config));
    EXPECT_FALSE(readAll(config).contains("LocalPanelWidth="));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(readAll(config).contains("LocalPanelWidth=")) << readAll(config).toStdString();
}

} // namespace
