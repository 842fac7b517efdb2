/*
 * Drives the update dialog end to end against a local HTTP test server and a temporary folder.
 * Each test publishes a signed version description, and optionally a program body, then opens a
 * TUpdateForm whose environment points at that folder. It presses start and waits until the dialog
 * closes or returns to idle. Message boxes and the script launcher are replaced by recording
 * hooks, so expectations compare the ordered message texts, the server's request counts and the
 * files left on disk. TearDown puts the global hooks and the language setting back, so one test's
 * choices do not carry into the next.
 */
#include "services/ConnectionState.h"
#include "services/Update.h"

#include "../support/PrintQString.h"
#include "support/EventLoopWait.h"
#include "support/HttpTestServer.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"
#include "UpdateSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace services;
using namespace updatetest;
using testsupport::HttpAnswer;
using testsupport::HttpTestServer;

namespace {

// Expected message texts compared as whole strings, including their three leading spaces. The
// Failures cases below pair most of them with the situation that produces them.
const QString NoNewVersion = QStringLiteral("   获取升级信息完成，但是没有更新文件。");
const QString NewVersion = QStringLiteral("   获取升级信息完成，发现有更新文件，是否现在升级？");
const QString DescriptionFailed = QStringLiteral("   获取升级信息失败！请稍后再试。");
const QString Complete = QStringLiteral("   完成升级，单击确定将自动重新启动程序。");
const QString SizeWrong = QStringLiteral("   下载更新文件错误，请重试。");
const QString HostUnreachable = QStringLiteral("   计算机不能连接到升级服务器，请稍后再试。");
const QString TimeOut = QStringLiteral("   计算机连接服务器超时，请稍后再试。");
const QString HttpError = QStringLiteral("   计算机连接服务器错误，请稍后再试。");
// Expected when the connection-state hook reports no network; NoNetworkMakesNoRequest shows it
// comes before any request.
const QString NoConnection = QStringLiteral("   连接到网络错误，请检查本地网络设置。");

// One recorded message-box call. Its kind decides what the hook answers and lets tests tell
// Information, Question and Error apart.
struct Message
{
    ui::MessageKind kind;
    QString text;
};

class UpdateFormTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    HttpTestServer server;
    QString program;
    // Body served at /new/prog. Its size and SHA-256 go into the published description unless a
    // case passes its own.
    QByteArray newProgram = fakeProgram(20000);
    QList<Message> messages;
    // Answer the hook gives to Question boxes only; every other kind is answered true.
    bool answerYes = true;
    QStringList launched;
    // Returned by the recording launcher; false makes the form see the replacement script fail to
    // start.
    bool launchResult = true;
    std::unique_ptr<TUpdateForm> form;
    bool closed = false;
    // Dialog result taken from finished; stays -1 until the dialog closes.
    int result = -1;
    bool replacementStarted = false;

    void SetUp() override
    {
        // Tests expect simplified texts unless they switch them off themselves.
        ui::SetUseSimplified(true);
        // The file the update would replace, given known contents so each test can check whether
        // it was touched.
        program = dir.filePath(QStringLiteral("bramblewayftp"));
        ASSERT_TRUE(writeFile(program, "the old program"));
        // Owner rwx, group r-x: a distinctive mode that AVerifiedDownloadStartsTheReplacement
        // expects to carry over to the new program.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup);
        // Created up front because the form's versionFile() is expected inside it as version.ini.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
        // Records every box instead of showing it; the returned bool plays the user's click.
        ui::SetMessageBoxHook([this](ui::MessageKind kind, const QString &text) {
            messages << Message{kind, text};
            return kind == ui::MessageKind::Question ? answerYes : true;
        });
        // Default body for the usual download address; cases can override it.
        server.answer("/new/prog", newProgram);
    }

    void TearDown() override
    {
        // The form is destroyed before the global hooks and the language setting are restored,
        // since those globals otherwise persist into later tests.
        form.reset();
        ui::SetMessageBoxHook({});
        SetConnectionStateHook({});
        ui::SetUseSimplified(true);
    }

    // Builds, signs and serves a version description. Paths starting with '/' become full URLs on
    // the test server; others pass unchanged, so cases can publish foreign schemes. A size of -1
    // means newProgram's real size, so publish("3.7", sha, {"/new/prog"}) lists
    // server.url("/new/prog") with size 20000. Returns the signed text so tests can compare it
    // with what the form saved.
    QByteArray publish(const char *version, const QByteArray &sha, const QList<QByteArray> &paths, qint64 size = -1)
    {
        QList<QByteArray> addresses;
        for (const QByteArray &p : paths)
            addresses << (p.startsWith('/') ? server.url(p).toEncoded() : p);
        const QByteArray text = signedWith(description(version, size >= 0 ? size : newProgram.size(), sha, addresses));
        server.answer("/update/version.txt", text);
        return text;
    }
    // Version 3.7 with the matching checksum and one address. SameVersionReportsNoUpdate shows 3.6
    // counts as the running version, so 3.7 is offered.
    void publishGood() { publish("3.7", sha256Hex(newProgram), {"/new/prog"}); }

    // Set before open(); it turns off mayReplaceItself in the environment.
    bool installed = false;
    // Public key the form verifies signatures with; ABuildWithoutAKeyAsksNothing clears it.
    QByteArray key = testPublicKey();

    // Builds a new environment on every call, so changes to installed or key made since the last
    // open take effect. A non-empty base overrides the service address, for example with a closed
    // port. The pid 4242 later shows up in the replacement script. The launcher and signal hooks
    // record into the fixture instead of starting anything.
    void open(const QUrl &base = {})
    {
        UpdateEnvironment env;
        env.programFile = program;
        env.dataFolder = dir.filePath(QStringLiteral("data"));
        env.serviceBase = base.isEmpty() ? server.base() : base;
        env.pid = 4242;
        env.reference = referenceProgram();
        env.publicKey = key;
        env.mayReplaceItself = !installed;
        form = std::make_unique<TUpdateForm>(env);
        form->setLauncher([this](const QString &script) {
            launched << script;
            return launchResult;
        });
        QObject::connect(form.get(), &QDialog::finished, [this](int r) {
            closed = true;
            result = r;
        });
        QObject::connect(form.get(), &TUpdateForm::replacementStarted, [this] { replacementStarted = true; });
    }

    // Start, then wait until the window closed or is back at its start.
    void run()
    {
        form->StartClick();
        // Idle means the start button is enabled again and no HTTP transfer is running. Either
        // idle or closing ends the wait, with a 10000 ms limit.
        ASSERT_TRUE(testsupport::waitUntil(
            [this] { return closed || (form->startButton()->isEnabled() && !form->http()->Busy()); }, 10000));
    }

    // Message texts alone, in the order shown, for whole-list comparisons.
    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.text;
        return out;
    }
    // Download path for the program. After a successful replacement it holds the old program
    // instead.
    QString update() const { return DownloadTargetFor(program); }
    // Checks the idle state after a failure that keeps the dialog open: each of the StepCount bars
    // at 0 with its bare step name as format, and start enabled again.
    void expectReset() const
    {
        const char *names[] = {"检测网络配置", "获取升级信息", "获取升级文件", "启动升级程序"};
        for (int i = 0; i < TUpdateForm::StepCount; ++i) {
            EXPECT_EQ(form->bar(i)->value(), 0) << i;
            EXPECT_EQ(form->bar(i)->format(), QString::fromUtf8(names[i])) << i;
        }
        EXPECT_TRUE(form->startButton()->isEnabled());
    }
};

} // namespace

// Labels follow the simplified setting at construction. After switching to traditional, SetTexts
// rewrites them, bar formats included.
TEST_F(UpdateFormTest, ShowingResetsTheSteps)
{
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("智能升级"));
    EXPECT_EQ(form->startButton()->text(), QStringLiteral("开  始"));
    EXPECT_EQ(form->cancelButton()->text(), QStringLiteral("取  消"));
    EXPECT_EQ(form->stepLabel(0)->text(), QStringLiteral("第一步："));
    EXPECT_EQ(form->stepLabel(3)->text(), QStringLiteral("第四步："));
    expectReset();
    ui::SetUseSimplified(false);
    form->SetTexts();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("智能升級"));
    EXPECT_EQ(form->startButton()->text(), QStringLiteral("開  始"));
    EXPECT_EQ(form->bar(3)->format(), QStringLiteral("啓動升級程序"));
}

TEST_F(UpdateFormTest, SameVersionReportsNoUpdate)
{
    // Publishing the running version gives one information box, a closed dialog and no request for
    // the program body.
    const QByteArray published = publish("3.6", sha256Hex(newProgram), {"/new/prog"});
    open();
    run();
    EXPECT_EQ(texts(), QStringList{NoNewVersion});
    EXPECT_EQ(messages.first().kind, ui::MessageKind::Information);
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.requestCount("/new/prog"), 0);
    // The description stays in the data folder as version.ini.
    EXPECT_EQ(form->versionFile(), dir.filePath(QStringLiteral("data/version.ini")));
    // The saved file is byte for byte the signed text the server sent, signature included.
    EXPECT_EQ(readFile(form->versionFile()), published);
    EXPECT_EQ(form->bar(1)->format(), QStringLiteral("获取升级信息...成功√"));
}

TEST_F(UpdateFormTest, NewVersionDeclinedDownloadsNothing)
{
    publishGood();
    // Declining the question closes the dialog before any download request, so no download file
    // appears.
    answerYes = false;
    open();
    run();
    EXPECT_EQ(texts(), QStringList{NewVersion});
    EXPECT_EQ(messages.first().kind, ui::MessageKind::Question);
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.requestCount("/new/prog"), 0);
    EXPECT_FALSE(QFile::exists(update()));
}

TEST_F(UpdateFormTest, AVerifiedDownloadStartsTheReplacement)
{
    publishGood();
    open();
    run();
    // The question comes first, then the completion notice; the hook answers both with yes.
    EXPECT_EQ(texts(), (QStringList{NewVersion, Complete}));
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(replacementStarted);
    EXPECT_EQ(launched, QStringList{ScriptPathFor(program)});
    // The checked file has taken the program's name, runnable, with the old
    // one's permissions; the old program waits under the download's name
    // for the script to remove it once this program has ended.
    EXPECT_EQ(readFile(program), newProgram);
    // 0x7777 keeps the owner, user, group and other permission bits, so the new program must carry
    // the same mode the old one had.
    EXPECT_EQ(QFileInfo(program).permissions() & 0x7777, QFileInfo(update()).permissions() & 0x7777);
    EXPECT_EQ(readFile(update()), "the old program");
    const QByteArray script = readFile(ScriptPathFor(program));
    // The script must carry the environment's pid and the shell-quoted path where the old program
    // now waits.
    EXPECT_TRUE(script.contains("pid=4242\n"));
    EXPECT_TRUE(script.contains("previous=" + ShellQuote(QFile::encodeName(update())) + "\n"));
    // 0x7077 leaves out the User bits, which report the current user's access rather than the
    // file's mode; only owner read, write and execute may remain.
    EXPECT_EQ(QFile::permissions(ScriptPathFor(program)) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The description is kept as it came, the owner's alone.
    EXPECT_EQ(QFile::permissions(form->versionFile()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(form->bar(2)->format(), QStringLiteral("获取升级文件...成功√"));
    // The last bar is full but keeps its in-progress format.
    EXPECT_EQ(form->bar(3)->value(), 100);
    EXPECT_EQ(form->bar(3)->format(), QStringLiteral("启动升级程序..."));
}

TEST_F(UpdateFormTest, AScriptThatDoesNotStartKeepsTheOldProgram)
{
    publishGood();
    // The launcher reports failure after the swap. The test expects the old program back under its
    // name and neither the download nor the script left behind.
    launchResult = false;
    open();
    run();
    EXPECT_EQ(texts(), (QStringList{NewVersion, Complete, QStringLiteral("   不能启动升级程序，程序未被替换。")}));
    EXPECT_FALSE(replacementStarted);
    EXPECT_FALSE(QFile::exists(update()));
    EXPECT_FALSE(QFile::exists(ScriptPathFor(program)));
    EXPECT_EQ(readFile(program), "the old program");
}

// Every failure ends with its message; the program is never touched and no
// download is left behind.
TEST_F(UpdateFormTest, Failures)
{
    // Flipping one bit in the middle keeps the size right, so only the checksum can catch it.
    QByteArray flipped = newProgram;
    flipped[10000] = char(flipped[10000] ^ 0x40);
    // A shell-script body whose size and checksum will be published correctly, yet which the form
    // must refuse to run.
    const QByteArray notAProgram = "#!/bin/sh\n" + QByteArray(200, '#');
    // Announces the full 20000 bytes in its length but sends only the first 5000.
    HttpAnswer truncated{200, newProgram.left(5000)};
    truncated.announcedLength = newProgram.size();
    // An answer that never responds, used to force timeouts.
    HttpAnswer silent;
    silent.silent = true;

    // closes says whether the dialog ends or goes back to idle. downloads is how many requests
    // /new/prog should get during the case.
    struct Case
    {
        const char *what;
        std::function<void()> setup;
        QStringList messages;
        bool closes;
        int downloads;
    };
    const QString sha = QString::fromLatin1(sha256Hex(newProgram));
    // A 404 for the version file is the default each iteration sets, so the first case needs no
    // setup. Bad descriptions and bad downloads close the dialog, while HTTP errors, timeouts and
    // a missing network leave it open and reset.
    const Case cases[] = {
        {"version file 404", [] {}, {HttpError}, false, 0},
        {"version file silent",
         [&] {
             server.answer("/update/version.txt", silent);
             // Shortens the form's own timeout to 200 so the silent server ends the case quickly;
             // this is why setup runs after open().
             form->http()->setTimeOut(200);
         },
         {TimeOut}, false, 0},
        {"version file empty", [&] { server.answer("/update/version.txt", QByteArray()); }, {DescriptionFailed}, true, 0},
        {"no download address", [&] { publish("3.7", sha256Hex(newProgram), {}); }, {DescriptionFailed}, true, 0},
        {"only an ftp address", [&] { publish("3.7", sha256Hex(newProgram), {"ftp://127.0.0.1/p"}); },
         {DescriptionFailed}, true, 0},
        {"no file size", [&] { publish("3.7", sha256Hex(newProgram), {"/new/prog"}, 0); }, {DescriptionFailed}, true, 0},
        {"malformed checksum", [&] { publish("3.7", "abc", {"/new/prog"}); }, {DescriptionFailed}, true, 0},
        {"no checksum", [&] { publish("3.7", {}, {"/new/prog"}); },
         {QStringLiteral("   升级信息中没有更新文件的校验值（SHA256），不能升级。")}, true, 0},
        {"download 404", [&] { publish("3.7", sha256Hex(newProgram), {"/gone"}); }, {NewVersion, HttpError}, false, 0},
        {"download truncated",
         [&] {
             publishGood();
             // The description promises the full size, but the transfer stops at 5000 bytes, so
             // the size check fails after one request.
             server.answer("/new/prog", truncated);
         },
         {NewVersion, SizeWrong}, true, 1},
        {"download one byte short",
         [&] { publish("3.7", sha256Hex(newProgram), {"/new/prog"}, newProgram.size() + 1); },
         {NewVersion, SizeWrong}, true, 1},
        {"download larger than announced",
         [&] { publish("3.7", sha256Hex(newProgram), {"/new/prog"}, newProgram.size() - 1); },
         {NewVersion, SizeWrong}, true, 1},
        {"download silent",
         [&] {
             publishGood();
             server.answer("/new/prog", silent);
             form->http()->setTimeOut(200);
         },
         {NewVersion, TimeOut}, false, 1},
        {"wrong checksum",
         [&] {
             publishGood();
             server.answer("/new/prog", flipped);
         },
         {NewVersion, QStringLiteral("   更新文件校验错误（SHA-256 不符），程序未被替换，请重试。")}, true, 1},
        {"not a program",
         [&] {
             // Size and checksum describe the script exactly, so only the runnable-program check
             // can reject it.
             publish("3.7", sha256Hex(notAProgram), {"/new/prog"}, notAProgram.size());
             server.answer("/new/prog", notAProgram);
         },
         {NewVersion, QStringLiteral("   下载的更新文件不是本系统可以运行的程序，程序未被替换。")}, true, 1},
        {"no network",
         [&] { SetConnectionStateHook([](const QUrl &) { return false; }); },
         {NoConnection}, false, 0},
    };
    // Each case starts from the same server answers and a fresh form, so a setup only changes what
    // it needs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.answer("/update/version.txt", HttpAnswer{404, "no"});
        server.answer("/new/prog", newProgram);
        messages.clear();
        closed = false;
        open();
        c.setup();
        // The server keeps counting across cases, so the count before the run is subtracted
        // afterwards.
        const int before = server.requestCount("/new/prog");
        run();
        // Cleared right away so the no-network hook does not reach the next case.
        SetConnectionStateHook({});
        EXPECT_EQ(texts(), c.messages);
        // Only the first message may be a non-error (the NewVersion question); every later one
        // must be an Error.
        for (int i = 1; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].kind, ui::MessageKind::Error);
        EXPECT_EQ(closed, c.closes);
        if (!c.closes)
            expectReset();
        EXPECT_EQ(server.requestCount("/new/prog") - before, c.downloads);
        EXPECT_FALSE(replacementStarted);
        EXPECT_TRUE(launched.isEmpty());
        // No download may remain, even in cases where one was received.
        EXPECT_FALSE(QFile::exists(update()));
        EXPECT_EQ(readFile(program), "the old program");
        form.reset();
    }
}

TEST_F(UpdateFormTest, NoNetworkMakesNoRequest)
{
    publishGood();
    // The connection check comes before any request: the server sees nothing, not even the
    // version-file fetch.
    SetConnectionStateHook([](const QUrl &) { return false; });
    open();
    run();
    EXPECT_EQ(texts(), QStringList{NoConnection});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateFormTest, ServerNotListening)
{
    // Nothing listens on this port, which must give the unreachable message rather than a timeout
    // or HTTP error.
    open(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::closedPort())));
    run();
    EXPECT_EQ(texts(), QStringList{HostUnreachable});
    EXPECT_FALSE(closed);
    expectReset();
}

TEST_F(UpdateFormTest, CancelDuringTheDownloadAbortsIt)
{
    HttpAnswer stalls{200, newProgram};
    // Sends 1000 bytes and then holds the connection open, so cancel lands mid-transfer.
    stalls.stallAfter = 1000;
    publishGood();
    server.answer("/new/prog", stalls);
    open();
    form->StartClick();
    ASSERT_TRUE(testsupport::waitUntil([this] { return form->http()->received() == 1000; }));
    EXPECT_EQ(form->bar(2)->format(), QStringLiteral("正在获取升级文件... %p%"));
    // 1000 of 20000 bytes received is 5 percent.
    EXPECT_EQ(form->bar(2)->value(), 5);
    // The partial download is already on disk, so the later check shows cancel removed it.
    EXPECT_TRUE(QFile::exists(update()));
    // The results are checked right after the click with no wait, so the abort and cleanup must
    // happen within CancelClick.
    form->CancelClick();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->http()->Busy());
    EXPECT_FALSE(QFile::exists(update()));
    EXPECT_EQ(texts(), QStringList{NewVersion});
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(UpdateFormTest, ThreeAddressesAreAllUsed)
{
    server.answer("/a", newProgram);
    server.answer("/b", newProgram);
    server.answer("/c", newProgram);
    publish("3.7", sha256Hex(newProgram), {"/a", "/b", "/c"});
    // A seeded generator makes the address choice repeatable across runs of the test.
    QRandomGenerator random(7);
    for (int i = 0; i < 12; ++i) {
        closed = false;
        open();
        // Set after each open() because each call builds a new form.
        form->setRandom(&random);
        run();
        EXPECT_TRUE(replacementStarted);
        replacementStarted = false;
    }
    // Exactly one body request per run, whichever address was picked.
    EXPECT_EQ(server.requestCount("/a") + server.requestCount("/b") + server.requestCount("/c"), 12);
    EXPECT_GT(server.requestCount("/a"), 0);
    EXPECT_GT(server.requestCount("/b"), 0);
    EXPECT_GT(server.requestCount("/c"), 0);
}

TEST_F(UpdateFormTest, AProgramThatCannotBeWrittenIsNotReplaced)
{
    publishGood();
    // Permissions do not bind the superuser: a program file that is gone
    // cannot be replaced either.
    const bool superuser = geteuid() == 0;
    // Root ignores permission bits, so the program file is removed instead. Otherwise the folder
    // is made read-only, so nothing in it can be created, renamed or removed.
    if (superuser)
        QFile::remove(program);
    else
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    open();
    run();
    // Write access is restored before the checks so QTemporaryDir can still delete the folder if
    // an expectation fails.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(texts(), (QStringList{NewVersion, QStringLiteral("   没有修改程序文件的权限，不能升级。请以有权限的用户运行升级。")}));
    // The permission problem is reported after the question but before any download request.
    EXPECT_EQ(server.requestCount("/new/prog"), 0);
}

// Whatever answers on the update address, only the maker's signature makes a
// description count: nothing is downloaded or replaced without it.
TEST_F(UpdateFormTest, TheSignatureDecides)
{
    // The unsigned description; each case below builds on it.
    const QByteArray body = description("3.7", newProgram.size(), sha256Hex(newProgram), {server.url("/new/prog").toEncoded()});
    const QByteArray good = signedWith(body);
    QByteArray changed = good;
    changed.replace("FileSize=", "FileSize=1"); // one byte more, after signing
    // The same body in valid form, but signed with a freshly made key the form does not hold.
    const QByteArray otherKey = signedWith(body, NewEd25519PrivateKeyPem());
    // The good signature line, reused below in places where it must not count.
    const QByteArray signatureLine = good.mid(good.indexOf("Ed25519="));
    const struct
    {
        const char *what;
        QByteArray text;
    } cases[] = {
        {"unsigned", body},
        {"another key", otherKey},
        {"changed after signing", changed},
        {"text after the signature", good + "[DownLoadPath]\r\nx=http://127.0.0.1:1/evil\r\n"},
        {"signature cut", good.left(good.size() - 10)},
        {"signature of something else", body + "[Signature]\r\n" + signatureLine.left(8) + QByteArray(64, 'A').toBase64()},
        {"signature section first", "[Signature]\r\n" + signatureLine + body},
    };
    const QString badSignature = QStringLiteral("   升级信息没有软件作者的有效签名，已忽略，程序未被替换。");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        closed = false;
        server.answer("/update/version.txt", c.text);
        open();
        run();
        EXPECT_EQ(texts(), QStringList{badSignature});
        // value(0) gives a default Message when nothing was recorded, so the check fails instead
        // of indexing out of range.
        EXPECT_EQ(messages.value(0).kind, ui::MessageKind::Error);
        EXPECT_TRUE(closed);
        EXPECT_EQ(server.requestCount("/new/prog"), 0);
        EXPECT_FALSE(QFile::exists(update()));
        EXPECT_EQ(readFile(program), "the old program");
        form.reset();
    }
    // Over plain http the good one is taken.
    messages.clear();
    closed = false;
    server.answer("/update/version.txt", good);
    // Declining stops after the question, so the good description is shown to be accepted without
    // a download.
    answerYes = false;
    open();
    run();
    EXPECT_EQ(texts(), QStringList{NewVersion});
}

TEST_F(UpdateFormTest, OnlyAHigherVersionIsOffered)
{
    // Versions compare by their number parts, not as text. 3.10 is offered even though it sorts
    // below 3.6 as a string, 3.6.0 counts as 3.6, and 3.7-beta is not offered.
    const struct { const char *version; bool offered; } cases[] = {
        {"3.5", false}, {"3.6.0", false}, {"2.99", false}, {"3.7-beta", false}, {"3.10", true}, {"4.0.1", true},
    };
    // Declining keeps every case from downloading, so the body request count stays 0.
    answerYes = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        messages.clear();
        closed = false;
        publish(c.version, sha256Hex(newProgram), {"/new/prog"});
        open();
        run();
        EXPECT_EQ(texts(), QStringList{c.offered ? NewVersion : NoNewVersion});
        EXPECT_EQ(server.requestCount("/new/prog"), 0);
        form.reset();
    }
}

TEST_F(UpdateFormTest, WithoutAnUpdateServiceNothingIsAsked)
{
    publishGood();
    // No serviceBase is set, so the form must refuse at once.
    UpdateEnvironment env;
    env.programFile = program;
    env.dataFolder = dir.filePath(QStringLiteral("data"));
    env.publicKey = key;
    form = std::make_unique<TUpdateForm>(env);
    // The refusal is expected to be synchronous, so results are checked right after StartClick
    // without run().
    form->StartClick();
    EXPECT_EQ(texts(), QStringList{QStringLiteral(
                           "   没有设置升级服务器（Config.ini 中 [Service] 一节的 UpdateServer），不检查升级。")});
    EXPECT_EQ(messages.value(0).kind, ui::MessageKind::Information);
    EXPECT_FALSE(form->http()->Busy());
    EXPECT_TRUE(form->startButton()->isEnabled());
    // Queued events are processed first, so any request the form had started would reach the
    // server before the check.
    testsupport::drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateFormTest, ABuildWithoutAKeyAsksNothing)
{
    publishGood();
    // Cleared before open() so the environment carries an empty key.
    key.clear();
    open();
    form->StartClick();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("   本程序没有内置升级签名的验证密钥，不能验证升级文件，不检查升级。")});
    testsupport::drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

// Installed under the system's folders or run as root: the program tells
// where the new version is and replaces nothing.
TEST_F(UpdateFormTest, AnInstalledProgramSaysWhereTheNewVersionIs)
{
    publishGood();
    // Makes open() set mayReplaceItself to false.
    installed = true;
    open();
    run();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].kind, ui::MessageKind::Information);
    // Instead of downloading, the message names the offered version and the download address.
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("   发现新版本 3.7。"))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(server.url("/new/prog").toString())) << messages[0].text.toStdString();
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.requestCount("/new/prog"), 0);
    EXPECT_FALSE(QFile::exists(update()));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(readFile(program), "the old program");
}

// Another user plants a link where the download goes: the update neither
// writes through it nor touches its target.
TEST_F(UpdateFormTest, APlantedLinkAtTheDownloadNameIsNotFollowed)
{
    const QString victim = dir.filePath(QStringLiteral("authorized_keys"));
    ASSERT_TRUE(writeFile(victim, "ssh-ed25519 AAAA mine"));
    // A symbolic link sits at the download path and points at another file.
    ASSERT_TRUE(QFile::link(victim, update()));
    publishGood();
    open();
    run();
    EXPECT_TRUE(replacementStarted);
    EXPECT_EQ(readFile(victim), "ssh-ed25519 AAAA mine");
    EXPECT_EQ(readFile(program), newProgram);
    // Afterwards the download path holds no link.
    EXPECT_FALSE(QFileInfo(update()).isSymLink());
}

TEST_F(UpdateFormTest, TraditionalMessages)
{
    ui::SetUseSimplified(false);
    // Same version and no checksum: the missing checksum does not matter when no update is
    // offered.
    publish("3.6", {}, {"/new/prog"});
    open();
    run();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("   獲取升級信息完成，但是沒有更新文件。")});
}
