// The window tells the user what happened and saves steps: what the status
// bar says after a run, a refused login, a server out of reach and a lost
// session; the queue logging in again by itself; the remote folder box; the
// queue's dialogs; the local pane's sizes, menu and drops; the transfer
// habits of the settings; the queue kept over a restart.

#include "engine/TMFtp.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/LocalFileModel.h"
#include "mainwindow/MainCaptions.h"
#include "mainwindow/Main.h"
#include "mainwindow/QueueListView.h"
#include "mainwindow/RunFailures.h"
#include "mainwindow/Startup.h"
#include "queue/QueueModel.h"
#include "queue/TransferRunner.h"
#include "sites/ConfigKeys.h"
#include "sites/ConnectRequest.h"
#include "sites/FtpSitePrompt.h"
#include "sites/SetWindow.h"
#include "ui/FileListView.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"
#include "views/FtpListView.h"
#include "views/FtpMsg.h"

#include "../support/EventLoopWait.h"
#include "../support/LocalFiles.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"
#include "../support/ScriptedFtpServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace mainwindow;
using testsupport::drainEvents;
using testsupport::PyFtpdServer;
using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

class WindowTells : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("BRAMBLEWAY_HOME", dir.filePath(QStringLiteral("settings")).toLocal8Bit());
        QDir().mkpath(dir.filePath(QStringLiteral("settings")));
        // The user's home, for the dialogs and the local pane's first start.
        oldHome = qgetenv("HOME");
        QDir().mkpath(home());
        qputenv("HOME", home().toLocal8Bit());
        ui::SetMessageBoxHook([this](ui::MessageKind kind, const QString &text) {
            boxes << text;
            kinds << kind;
            return answerBoxes;
        });
        // Any dialog left open would hang the test: closed and counted.
        modalGuard.setInterval(20);
        QObject::connect(&modalGuard, &QTimer::timeout, [this] {
            // Not again while a step waits inside the event loop.
            if (handlingModal)
                return;
            if (QWidget *w = QApplication::activeModalWidget()) {
                if (onModal) {
                    handlingModal = true;
                    onModal(w);
                    handlingModal = false;
                    return;
                }
                strayDialogs << w->objectName();
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
            }
        });
        modalGuard.start();
    }
    void TearDown() override
    {
        modalGuard.stop();
        ui::SetMessageBoxHook({});
        qputenv("HOME", oldHome);
        qunsetenv("BRAMBLEWAY_HOME");
        ui::SetUseSimplified(true);
    }

    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString configFile() const { return dir.filePath(QStringLiteral("settings/Config.ini")); }

    std::unique_ptr<TMainForm> open(QSize screen = QSize(1280, 800))
    {
        windows = CreateProgramWindows({configFile(), screen});
        std::unique_ptr<TMainForm> main(windows.mainForm);
        main->MFtp1()->SetRetries(0);
        main->MFtp1()->SetRetryInterval(0);
        main->MFtp1()->SetPassive(true);
        return main;
    }

    static sites::ConnectRequest request(quint16 port, const QString &user = QString::fromLatin1(PyFtpdServer::User),
                                         const QString &password = QString::fromLatin1(PyFtpdServer::Password))
    {
        sites::ConnectRequest r;
        r.server = QStringLiteral("127.0.0.1");
        r.port = port;
        r.userName = user;
        r.password = password;
        return r;
    }

    static bool loggedIn(TMainForm &main)
    {
        return waitUntil([&] { return main.MFtp1()->LoggedIn() && !main.MFtp1()->Busy(); }, 10000);
    }
    static bool over(TMainForm &main)
    {
        const TMFtp *f = main.MFtp1();
        return waitUntil([f] { return !f->Connected() && !f->Connecting() && !f->Retrying() && !f->Busy(); }, 10000);
    }

    // A loopback port nobody listens on.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    static QString log(const TMainForm &main)
    {
        QString out;
        for (int i = 0; i < main.messenger()->count(); ++i)
            out += main.messenger()->LineText(i) + QLatin1Char('\n');
        return out;
    }

    QTemporaryDir dir;
    QByteArray oldHome;
    ProgramWindows windows;
    QStringList boxes;
    QList<ui::MessageKind> kinds;
    bool answerBoxes = true;
    QTimer modalGuard;
    std::function<void(QWidget *)> onModal;
    bool handlingModal = false;
    QStringList strayDialogs;
};

queue::RunOutcome outcomeWith(bool stopped, bool lost, int failures)
{
    queue::RunOutcome o;
    o.stopped = stopped;
    o.sessionLost = lost;
    for (int i = 0; i < failures; ++i)
        o.failures.append({QStringLiteral("/tmp/dl"), QStringLiteral("/pub/f%1").arg(i), false,
                           QStringLiteral("Access denied or file not found")});
    return o;
}

} // namespace

// ---- the end of a run ----

// The one place a run's end reaches the window: the status text in both
// languages, red unless all went well; the list of failures at hand; a hint
// shows over the text and the text comes back after it.
TEST_F(WindowTells, TheEndOfARunSaysWhatHappened)
{
    auto main = open();
    struct Case {
        const char *what;
        bool simplified;
        queue::RunOutcome outcome;
        const char *text;
        bool failuresButton;
    };
    const Case cases[] = {
        {"clean", true, outcomeWith(false, false, 0), "完成", false},
        {"stopped", true, outcomeWith(true, false, 0), "传送已取消", false},
        {"stopped, Traditional", false, outcomeWith(true, false, 0), "傳送已取消", false},
        {"two failed", true, outcomeWith(false, false, 2), "2 个项目传送失败", true},
        {"two failed, Traditional", false, outcomeWith(false, false, 2), "2 個項目傳送失敗", true},
        {"session lost", true, outcomeWith(false, true, 1), "连接已断开，传送中止，1 个项目传送失败", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        main->SetLanguage(c.simplified);
        main->ShowRunFinished(c.outcome);
        EXPECT_EQ(main->statusPanel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(main->failuresButton()->isVisibleTo(main.get()), c.failuresButton);
        // A run that lost its session (and found no way back) offers to log in again.
        EXPECT_EQ(main->statusReconnectButton()->isVisibleTo(main.get()), c.outcome.sessionLost);
        const bool alarming = !c.outcome.clean();
        EXPECT_EQ(main->statusAlert().isEmpty(), !alarming);
        EXPECT_EQ(main->statusAlarming(), alarming);
        main->ShowStatusHint(QStringLiteral("一个提示"));
        EXPECT_EQ(main->statusPanel()->text(), QStringLiteral("一个提示"));
        EXPECT_FALSE(main->statusAlarming());
        main->ShowStatusHint(QString());
        EXPECT_EQ(main->statusAlarming(), alarming);
        if (alarming)
            EXPECT_EQ(main->statusPanel()->text(), QString::fromUtf8(c.text));
        else
            EXPECT_EQ(main->statusPanel()->text(), welcomeText(c.simplified));
    }

    // The list of the failures, with the reasons in the log's words.
    main->SetLanguage(true);
    main->ShowRunFinished(outcomeWith(false, false, 2));
    QStringList rows;
    onModal = [&](QWidget *w) {
        auto *form = qobject_cast<TRunFailuresForm *>(w);
        if (form) {
            for (int i = 0; i < form->list()->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = form->list()->topLevelItem(i);
                rows << item->text(2) + QLatin1Char('|') + item->text(3);
            }
        }
        static_cast<QDialog *>(w)->accept();
    };
    main->failuresButton()->click();
    onModal = nullptr;
    EXPECT_EQ(rows, (QStringList{QStringLiteral("/pub/f0|访问失败或找不到文件"), QStringLiteral("/pub/f1|访问失败或找不到文件")}));
}

// The reasons of the failure list read as the session log does.
TEST_F(WindowTells, FailureReasonsReadAsTheLog)
{
    struct Case {
        const char *reason;
        const char *simplified;
        const char *traditional;
    } cases[] = {
        {"550 No such file or directory.", "550 未执行请求的操作：No such file or directory.",
         "550 未執行請求的操作：No such file or directory."},
        {"Connection timed out", "连接超时", "連接超時"},
        {"本地文件或文件夹不存在，或不能创建", "本地文件或文件夹不存在，或不能创建", "本地文件或文件夹不存在，或不能创建"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TRunFailuresForm::ReasonText(QString::fromUtf8(c.reason), true), QString::fromUtf8(c.simplified));
        EXPECT_EQ(TRunFailuresForm::ReasonText(QString::fromUtf8(c.reason), false), QString::fromUtf8(c.traditional));
    }
}

// A real run: the entry the server refuses stays with "错误", the status
// bar counts it, and the list names it.
TEST_F(WindowTells, ARunWithAFailedEntrySaysSoInTheWindow)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    writeFile(server.root() + QStringLiteral("/pub/one.txt"), "one");
    auto main = open();
    main->show();
    main->ConnectToSite(request(server.port()));
    ASSERT_TRUE(loggedIn(*main));
    const QString target = dir.filePath(QStringLiteral("dl"));
    QDir().mkpath(target);
    main->queueModel()->append(queue::QueueEntry::make(target, QStringLiteral("1 KB"), queue::DownloadAction(), "/pub/one.txt"));
    main->queueModel()->append(
        queue::QueueEntry::make(target, QStringLiteral("1 KB"), queue::DownloadAction(), "/pub/missing.txt"));

    main->popTransferAllQueueClick();

    EXPECT_EQ(readFile(target + QStringLiteral("/one.txt")), QByteArray("one"));
    ASSERT_EQ(main->queueModel()->count(), 1);
    EXPECT_EQ(main->statusPanel()->text(), QStringLiteral("1 个项目传送失败"));
    EXPECT_TRUE(main->failuresButton()->isVisibleTo(main.get()));
    ASSERT_EQ(main->lastRunOutcome().failures.size(), 1);
    EXPECT_EQ(main->lastRunOutcome().failures[0].remotePath, QStringLiteral("/pub/missing.txt"));
    EXPECT_FALSE(main->lastRunOutcome().failures[0].reason.isEmpty());

    // The next run without trouble says "完成" and puts the button away.
    main->queueModel()->removeAt(0);
    main->queueModel()->append(queue::QueueEntry::make(target, QStringLiteral("1 KB"), queue::DownloadAction(), "/pub/one.txt"));
    main->runner()->state().ApplyToAll = false;
    main->setPresetAnswer(QStringLiteral("Overwrite"));
    main->popTransferAllQueueClick();
    EXPECT_EQ(main->statusPanel()->text(), QStringLiteral("完成"));
    EXPECT_FALSE(main->failuresButton()->isVisibleTo(main.get()));
    EXPECT_TRUE(strayDialogs.isEmpty()) << strayDialogs.join(QLatin1Char(',')).toStdString();
}

// ---- connecting ----

// A refused password: the prompts say the server refused the login (with its
// reply); the user-name prompt keeps the name, the password field is empty.
TEST_F(WindowTells, ARefusedLoginIsSaidAndTheUserNameKept)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    auto main = open();
    struct Shown {
        QString prompt, message, field;
    };
    QList<Shown> shown;
    onModal = [&](QWidget *w) {
        auto *prompt = qobject_cast<sites::TSitePrompt *>(w);
        if (!prompt) {
            static_cast<QDialog *>(w)->reject();
            return;
        }
        shown.append({prompt->objectName(), prompt->messageLabel()->isVisibleTo(prompt) ? prompt->messageLabel()->text() : QString(),
                      prompt->field()->text()});
        prompt->field()->setText(prompt->objectName() == QLatin1String("TSiteUser") ? QString::fromLatin1(PyFtpdServer::User)
                                                                                      : QString::fromLatin1(PyFtpdServer::Password));
        prompt->okButton()->click();
    };

    main->ConnectToSite(request(server.port(), QString::fromLatin1(PyFtpdServer::User), QStringLiteral("wrong")));
    ASSERT_TRUE(loggedIn(*main)) << log(*main).toStdString();
    ASSERT_EQ(shown.size(), 2);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.port());
    EXPECT_EQ(shown[0].prompt, QStringLiteral("TSiteUser"));
    EXPECT_EQ(shown[0].field, QString::fromLatin1(PyFtpdServer::User));
    EXPECT_EQ(shown[1].prompt, QStringLiteral("TSitePassword"));
    EXPECT_TRUE(shown[1].field.isEmpty());
    for (const Shown &s : shown) {
        EXPECT_TRUE(s.message.contains(where)) << s.message.toStdString();
        EXPECT_TRUE(s.message.contains(QStringLiteral("拒绝了登录"))) << s.message.toStdString();
        EXPECT_TRUE(s.message.contains(QStringLiteral("530"))) << s.message.toStdString();
    }
}

// A server nobody answers for: the status bar names host and port, in the
// interface language, and keeps saying so after a hint.
TEST_F(WindowTells, AServerOutOfReachIsNamedWithHostAndPort)
{
    auto main = open();
    const quint16 port = closedPort();
    for (bool simplified : {true, false}) {
        SCOPED_TRACE(simplified);
        main->SetLanguage(simplified);
        main->ConnectToSite(request(port));
        ASSERT_TRUE(over(*main));
        drainEvents();
        const QString expected = simplified ? QStringLiteral("无法连接到 127.0.0.1:%1：").arg(port)
                                            : QStringLiteral("無法連接到 127.0.0.1:%1：").arg(port);
        EXPECT_TRUE(main->statusPanel()->text().startsWith(expected)) << main->statusPanel()->text().toStdString();
        EXPECT_FALSE(main->statusReconnectButton()->isVisibleTo(main.get()));
        main->ShowStatusHint(QString());
        EXPECT_TRUE(main->statusPanel()->text().startsWith(expected)) << main->statusPanel()->text().toStdString();
    }
}

// A session the server ends: the status bar says so and offers to log in
// again; one click does it, back into the folder that was open.
TEST_F(WindowTells, ALostSessionIsSaidAndOneClickLogsInAgain)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    server.setReply("TYPE", "200 OK.\r\n");
    server.setDataAction("LIST", testsupport::DataAction {"150 Listing.\r\n", ""});
    auto main = open();
    main->show();
    main->ConnectToSite(request(server.port(), QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(loggedIn(*main)) << log(*main).toStdString();
    EXPECT_FALSE(main->statusReconnectButton()->isVisibleTo(main.get()));

    // The server goes away in the middle of a command.
    server.setReply("CWD", "421 Service not available, closing control connection.\r\n", true);
    main->MFtp1()->ChangeDirectory("/pub");
    ASSERT_TRUE(over(*main));
    drainEvents();
    EXPECT_EQ(main->statusPanel()->text(), QStringLiteral("与 127.0.0.1:%1 的连接已断开").arg(server.port()));
    ASSERT_TRUE(main->statusReconnectButton()->isVisibleTo(main.get()));

    server.setReply("CWD", "250 OK.\r\n");
    main->statusReconnectButton()->click();
    ASSERT_TRUE(loggedIn(*main)) << log(*main).toStdString();
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_FALSE(main->statusReconnectButton()->isVisibleTo(main.get()));
    EXPECT_TRUE(main->statusAlert().isEmpty());
}

// The queue logs in again by itself when the server hangs up in the middle
// of a file, and the file resumes where it broke off: REST with the bytes
// that had arrived, no question asked.
TEST_F(WindowTells, AQueueRunLogsInAgainAndResumesTheBrokenFile)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    server.setReply("TYPE", "200 OK.\r\n");
    server.setDataAction("LIST", testsupport::DataAction {
                                     "150 Listing.\r\n",
                                     "-rw-r--r--   1 u  g  1000 Jan 01  2024 a.bin\r\n"});
    testsupport::DataAction broken {"150 Opening BINARY mode data connection.\r\n", QByteArray(400, 'a')};
    broken.hangUpAfterData = true;
    const testsupport::DataAction rest {"150 Opening BINARY mode data connection.\r\n", QByteArray(600, 'b')};
    server.setDataActions("RETR", {broken, rest});
    auto main = open();
    main->show();
    main->ConnectToSite(request(server.port(), QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(loggedIn(*main)) << log(*main).toStdString();
    const QString target = dir.filePath(QStringLiteral("dl"));
    QDir().mkpath(target);
    main->queueModel()->append(queue::QueueEntry::make(target, QStringLiteral("1 KB"), queue::DownloadAction(), "/a.bin"));

    main->popTransferAllQueueClick();

    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(readFile(target + QStringLiteral("/a.bin")), QByteArray(400, 'a') + QByteArray(600, 'b'));
    EXPECT_TRUE(server.commands().contains("REST 400")) << server.commands().join('\n').toStdString();
    EXPECT_EQ(main->queueModel()->count(), 0);
    EXPECT_EQ(main->statusPanel()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(main->MFtp1()->Connected());
    EXPECT_TRUE(strayDialogs.isEmpty()) << strayDialogs.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(log(*main).contains(QStringLiteral("重新连接"))) << log(*main).toStdString();
}

// ---- the remote folder box ----

// Typing a folder that begins like one of the history and pressing Enter
// goes to what was typed.
TEST_F(WindowTells, TheFolderBoxGoesWhereTheTypedTextSays)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    QDir(server.root()).mkpath(QStringLiteral("pub/软件"));
    auto main = open();
    main->show();
    main->ConnectToSite(request(server.port()));
    ASSERT_TRUE(loggedIn(*main));
    QLineEdit *edit = main->remoteFolderBox()->lineEdit();
    edit->setText(QStringLiteral("/pub/软件"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !main->MFtp1()->Busy() && main->MFtp1()->CurrentDirectory() == QStringLiteral("/pub/软件").toUtf8(); }));

    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("/pub"));
    EXPECT_EQ(edit->text(), QStringLiteral("/pub"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !main->MFtp1()->Busy(); }));
    EXPECT_EQ(main->MFtp1()->CurrentDirectory(), QByteArray("/pub"));
}

// ---- the queue's file dialogs ----

// The dialogs are Qt's own (in the interface language), start at home, and a
// name typed without extension is saved with ".TQU", which the load dialog
// then lists.
TEST_F(WindowTells, SavingAQueueAddsTheExtensionAndTheDialogsStartAtHome)
{
    auto main = open();
    main->queueModel()->append(queue::QueueEntry::make(QStringLiteral("/tmp/a.txt"), QStringLiteral("1 KB"),
                                                       queue::UploadAction(), "/pub"));
    struct Seen {
        QString directory;
        QStringList filters;
        bool native = true;
    };
    QList<Seen> seen;
    QString typed = QStringLiteral("mine");
    QStringList listed;
    QStringList others;
    QStringList selected;
    onModal = [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog || seen.size() >= 2) {
            // A question of the file dialog, or the dialog again: the step
            // before went wrong.
            others << w->metaObject()->className();
            static_cast<QDialog *>(w)->reject();
            return;
        }
        seen.append({QDir(dialog->directory()).absolutePath(), dialog->nameFilters(),
                     !dialog->testOption(QFileDialog::DontUseNativeDialog)});
        if (dialog->acceptMode() == QFileDialog::AcceptOpen) {
            // What the list of the dialog shows under its first filter.
            if (auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"))) {
                auto names = [view] {
                    QStringList out;
                    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                        out << view->model()->index(r, 0, view->rootIndex()).data().toString();
                    return out;
                };
                waitUntil([&] { return names().contains(QStringLiteral("mine.TQU")); }, 10000);
                listed = names();
            }
        }
        // The name typed into the dialog's name field.
        if (auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
            view->clearSelection();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(typed);
        selected << dialog->selectedFiles().value(0);
        // As if the name had been typed and confirmed; the dialog's checks
        // of the name are Qt's own.
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    };

    main->popSaveQueueClick();
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/mine.TQU")));
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/mine")));
    main->queueModel()->clear();
    typed = QStringLiteral("mine.TQU");
    main->popLoadQueueClick();
    EXPECT_EQ(main->queueModel()->count(), 1) << boxes.join('|').toStdString() << " chosen " << selected.join(',').toStdString();

    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(others.isEmpty()) << others.join(',').toStdString();
    EXPECT_EQ(seen[0].directory, QDir(home()).absolutePath());
    EXPECT_EQ(seen[1].directory, QDir(home()).absolutePath()); // where the last queue went
    EXPECT_FALSE(seen[0].native);
    EXPECT_TRUE(seen[0].filters.first().contains(QStringLiteral("*.TQU"))) << seen[0].filters.join(';').toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("mine.TQU"))) << listed.join(',').toStdString();

    // A name with an extension of its own stays as typed.
    EXPECT_EQ(TMainForm::WithQueueExtension(QStringLiteral("/x/q.bak")), QStringLiteral("/x/q.bak"));
    EXPECT_EQ(TMainForm::WithQueueExtension(QStringLiteral("/x.d/q")), QStringLiteral("/x.d/q.TQU"));
}

// ---- the local pane ----

// A resumed download grows a file the pane already showed: its size is the
// new one when the run ends, without a refresh.
TEST_F(WindowTells, SizesInTheLocalPaneAreCurrentAfterARun)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    writeFile(server.root() + QStringLiteral("/big.bin"), testsupport::randomBytes(300 * 1024, 3));
    const QString pane = dir.filePath(QStringLiteral("pane"));
    writeFile(pane + QStringLiteral("/big.bin"), testsupport::randomBytes(300 * 1024, 3).left(10));
    auto main = open();
    main->show();
    main->setLocalPath(pane);
    LocalFileModel *model = static_cast<LocalFileModel *>(main->localList()->model());
    auto sizeShown = [&] {
        const QModelIndex index = model->index(pane + QStringLiteral("/big.bin"));
        return model->index(index.row(), 1, index.parent()).data().toString();
    };
    ASSERT_TRUE(waitUntil([&] { return sizeShown() == QStringLiteral("1 KB"); }));
    main->ConnectToSite(request(server.port()));
    ASSERT_TRUE(loggedIn(*main));
    main->setPresetAnswer(QStringLiteral("Resume"));
    int changed = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        if (from.column() <= 1 && to.column() >= 1)
            ++changed;
    });

    main->runner()->DownloadSelection({}, {"big.bin"}, pane);

    EXPECT_EQ(QFileInfo(pane + QStringLiteral("/big.bin")).size(), 300 * 1024);
    EXPECT_EQ(sizeShown(), QStringLiteral("300 KB"));
    EXPECT_GT(changed, 0) << "the views are told to paint the sizes again";
}

// The pop-up menu of the local pane selects all and inverts the selection.
TEST_F(WindowTells, TheLocalPopUpSelectsAllAndInverts)
{
    const QString pane = dir.filePath(QStringLiteral("pane"));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(pane + QLatin1Char('/') + QLatin1String(name), "x");
    auto main = open();
    main->show();
    main->setLocalPath(pane);
    QAbstractItemView *view = main->localList()->currentView();
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == 3; }));
    QMenu *menu = main->popupMenu(QStringLiteral("LocalFilePopupMenu"));
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->objectName() + QLatin1Char('=') + a->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("LocalFileSelectAll=选择全部"))) << captions.join(',').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("LocalFileNotSelect=反向选择"))) << captions.join(',').toStdString();

    auto selectedRows = [&] {
        QSet<int> rows;
        for (const QModelIndex &i : view->selectionModel()->selectedIndexes())
            rows.insert(i.row());
        return int(rows.size());
    };
    view->setFocus();
    view->selectionModel()->select(view->model()->index(0, 0, view->rootIndex()),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    main->action(QStringLiteral("LocalFileNotSelect"))->trigger();
    EXPECT_EQ(selectedRows(), 2);
    main->action(QStringLiteral("LocalFileSelectAll"))->trigger();
    EXPECT_EQ(selectedRows(), 3);
    // Over another control the pop-up's items do nothing.
    main->remoteList()->currentView()->setFocus();
    main->action(QStringLiteral("LocalFileNotSelect"))->trigger();
    EXPECT_EQ(selectedRows(), 3);
}

// Files and folders dropped from a file manager are copied into the pane's
// folder, or into the folder row they are dropped on; a file dropped where
// it already is, is refused.
TEST_F(WindowTells, FilesDroppedFromAFileManagerAreCopiedIntoTheLocalPane)
{
    const QString pane = dir.filePath(QStringLiteral("pane"));
    QDir().mkpath(pane + QStringLiteral("/in"));
    writeFile(pane + QStringLiteral("/here.txt"), "here");
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/a.txt"), "aaa");
    writeFile(outside + QStringLiteral("/d/b.txt"), "bbb");
    auto main = open();
    main->show();
    main->setLocalPath(pane);
    QAbstractItemView *view = main->localList()->currentView();
    ASSERT_TRUE(waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));

    auto dropAt = [&](const QStringList &paths, const QPoint &pos) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        drainEvents();
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    };
    const QPoint empty(view->viewport()->width() - 4, view->viewport()->height() - 4);
    ASSERT_FALSE(view->indexAt(empty).isValid());

    EXPECT_TRUE(dropAt({outside + QStringLiteral("/a.txt"), outside + QStringLiteral("/d")}, empty));
    EXPECT_EQ(readFile(pane + QStringLiteral("/a.txt")), QByteArray("aaa"));
    EXPECT_EQ(readFile(pane + QStringLiteral("/d/b.txt")), QByteArray("bbb"));
    EXPECT_EQ(readFile(outside + QStringLiteral("/a.txt")), QByteArray("aaa")) << "copied, not moved";

    const QModelIndex in = static_cast<LocalFileModel *>(main->localList()->model())->index(pane + QStringLiteral("/in"));
    QRect rect;
    ASSERT_TRUE(waitUntil([&] {
        rect = view->visualRect(view->model()->index(in.row(), 0, view->rootIndex()));
        return rect.isValid();
    }));
    EXPECT_TRUE(dropAt({outside + QStringLiteral("/a.txt")}, rect.center()));
    EXPECT_EQ(readFile(pane + QStringLiteral("/in/a.txt")), QByteArray("aaa"));

    EXPECT_FALSE(dropAt({pane + QStringLiteral("/here.txt")}, empty));
    EXPECT_FALSE(QFileInfo::exists(pane + QStringLiteral("/here (2).txt")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// ---- the queue pane ----

// The path columns take the width of their texts.
TEST_F(WindowTells, QueuePathColumnsFitTheirText)
{
    auto main = open();
    main->show();
    const QString longPath = QStringLiteral("/home/用户/一个相当长的文件夹名称/再一层/还有一层/文件.txt");
    main->queueModel()->append(queue::QueueEntry::make(longPath, QStringLiteral("1 KB"), queue::UploadAction(), "/pub"));
    main->queueModel()->append(queue::QueueEntry::make(QStringLiteral("/b"), QStringLiteral("1 KB"), queue::UploadAction(),
                                                       "/a/very/long/remote/folder/name/that/needs/room"));
    drainEvents();
    QTreeView *list = main->queueList();
    const QFontMetrics fm(list->font());
    EXPECT_GE(list->header()->sectionSize(queue::LocalPathColumn), fm.horizontalAdvance(longPath));
    EXPECT_GE(list->header()->sectionSize(queue::RemotePathColumn),
              fm.horizontalAdvance(QStringLiteral("/a/very/long/remote/folder/name/that/needs/room")));
}

// A row dragged over the list frames the row under the mouse until the drag
// leaves or drops (a real drag cannot be started offscreen: the list is told
// the synthetic one is its own).
TEST_F(WindowTells, ARowDraggedOverTheQueueMarksTheRowUnderTheMouse)
{
    queue::TQueueModel model;
    for (const char *path : {"/a", "/b", "/c"})
        model.append(queue::QueueEntry::make(QString::fromLatin1(path), QStringLiteral("1 KB"), queue::UploadAction(), "/pub"));
    QueueListView list;
    list.setModel(&model);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setAcceptDrops(true);
    list.isOwnDrag = [](const QDropEvent *) { return true; };
    list.resize(400, 200);
    list.show();
    drainEvents();
    list.selectionModel()->select(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto at = [&](int row) { return list.visualRect(model.index(row, 1)).center(); };
    QMimeData data;
    QDragEnterEvent enter(at(1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    for (int row : {1, 2}) {
        QDragMoveEvent move(at(row), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        EXPECT_EQ(list.dropMarkRow(), row);
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(list.viewport(), &leave);
    EXPECT_EQ(list.dropMarkRow(), -1);

    // Dropped on the last row: the first lands after it, and nothing stays marked.
    QDragEnterEvent again(at(2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &again);
    QDragMoveEvent over(at(2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &over);
    EXPECT_EQ(list.dropMarkRow(), 2);
    QDropEvent drop(QPointF(at(2)), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    EXPECT_EQ(list.dropMarkRow(), -1);
    EXPECT_EQ(model.entry(2).localPath(), QStringLiteral("/a"));
}

// ---- settings: transfer habits ----

// "传输前确认" off transfers without the question; a double click on a file
// does what the settings say (nothing by default).
TEST_F(WindowTells, TransferHabitsOfTheSettings)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    writeFile(server.root() + QStringLiteral("/r.txt"), "remote");
    const QString pane = dir.filePath(QStringLiteral("pane"));
    writeFile(pane + QStringLiteral("/l.txt"), "local");
    auto main = open();
    main->show();
    main->setLocalPath(pane);
    main->ConnectToSite(request(server.port()));
    ASSERT_TRUE(loggedIn(*main));
    sites::TSetForm *settings = windows.setForm;
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->controlValues().confirmTransfer);
    EXPECT_EQ(settings->controlValues().remoteDoubleClick, sites::FileDoubleClick::Nothing);

    auto selectRemote = [&](const QByteArray &name) {
        QAbstractItemView *v = main->remoteList()->currentView();
        for (int row = 0; row < main->remoteList()->ItemCount(); ++row)
            if (main->remoteList()->listModel()->RemoteName(row) == name)
                v->selectionModel()->select(v->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    auto doubleClickRemote = [&](const QByteArray &name) {
        selectRemote(name);
        emit main->remoteList()->activated(main->remoteList()->currentView()->currentIndex());
        main->MFtp1()->WaitUntilIdle();
    };
    ASSERT_TRUE(waitUntil([&] { return main->remoteList()->ItemCount() == 1; }));

    struct Case {
        const char *what;
        bool confirm;
        sites::FileDoubleClick action;
        int questions;   // confirmation boxes asked
        bool downloaded; // r.txt arrived in the pane
        int queued;      // queue entries afterwards
    };
    const Case cases[] = {
        {"nothing (default)", true, sites::FileDoubleClick::Nothing, 0, false, 0},
        {"download, asking first", true, sites::FileDoubleClick::Transfer, 1, true, 0},
        {"download, without asking", false, sites::FileDoubleClick::Transfer, 0, true, 0},
        {"add to the queue", true, sites::FileDoubleClick::AddToQueue, 0, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pane + QStringLiteral("/r.txt"));
        main->queueModel()->clear();
        boxes.clear();
        sites::ConnectOptions o = settings->controlValues();
        o.confirmTransfer = c.confirm;
        o.remoteDoubleClick = c.action;
        settings->setControlValues(o);
        doubleClickRemote("r.txt");
        EXPECT_EQ(boxes.size(), c.questions) << boxes.join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(pane + QStringLiteral("/r.txt")), c.downloaded);
        EXPECT_EQ(main->queueModel()->count(), c.queued);
    }

    // The local side: upload without asking.
    sites::ConnectOptions o = settings->controlValues();
    o.confirmTransfer = false;
    o.localDoubleClick = sites::FileDoubleClick::Transfer;
    settings->setControlValues(o);
    boxes.clear();
    QAbstractItemView *lv = main->localList()->currentView();
    LocalFileModel *model = static_cast<LocalFileModel *>(main->localList()->model());
    const QModelIndex l = model->index(pane + QStringLiteral("/l.txt"));
    lv->selectionModel()->select(l, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit main->localList()->activated(l);
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/l.txt")), QByteArray("local"));
    EXPECT_TRUE(boxes.isEmpty());
}

// ---- the queue over a restart ----

TEST_F(WindowTells, TheQueueSurvivesARestart)
{
    QList<queue::QueueEntry> kept;
    {
        auto main = open();
        main->queueModel()->append(queue::QueueEntry::make(QStringLiteral("/tmp/a.txt"), QStringLiteral("1 KB"),
                                                           queue::UploadAction(), "/pub"));
        main->queueModel()->append(queue::QueueEntry::make(QStringLiteral("/tmp"), queue::FolderMarker(),
                                                           queue::DownloadAction(), "/pub/软件",
                                                           queue::StatusFailed(true)));
        main->queueModel()->append(queue::QueueEntry::make(QStringLiteral("/tmp"), QStringLiteral("2 KB"),
                                                           queue::DownloadAction(), "/pub/b.bin",
                                                           queue::StatusTransferring(true)));
        kept = main->queueModel()->entries();
        main->close();
    }
    const QString file = dir.filePath(QStringLiteral("settings/") + QLatin1String(TMainForm::SavedQueueFileName));
    ASSERT_TRUE(QFileInfo::exists(file));
    {
        auto main = open();
        ASSERT_EQ(main->queueModel()->count(), 3);
        EXPECT_EQ(main->queueModel()->entry(0), kept[0]);
        EXPECT_EQ(main->queueModel()->entry(1), kept[1]); // "错误" stays
        EXPECT_EQ(main->queueModel()->entry(2).status(), QString()) << "what ran waits again";
        EXPECT_EQ(main->queueModel()->entry(2).remotePath(), kept[2].remotePath());
        main->queueModel()->clear();
        main->close();
    }
    EXPECT_FALSE(QFileInfo::exists(file)) << "an empty queue leaves no file";
    auto main = open();
    EXPECT_EQ(main->queueModel()->count(), 0);
}

// A scripted run transfers what it is given, never the kept queue, and
// leaves the kept queue for the next start of the window.
TEST_F(WindowTells, AScriptedRunLeavesTheKeptQueueAlone)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    writeFile(dir.filePath(QStringLiteral("a.txt")), "a");
    {
        auto main = open();
        main->queueModel()->append(queue::QueueEntry::make(dir.filePath(QStringLiteral("a.txt")), QStringLiteral("1 KB"),
                                                           queue::UploadAction(), "/"));
        main->close();
    }
    auto main = open();
    ASSERT_EQ(main->queueModel()->count(), 1);
    main->show();
    CommandLine options;
    options.address = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/")
                          .arg(QString::fromLatin1(PyFtpdServer::User), QString::fromLatin1(PyFtpdServer::Password))
                          .arg(server.port());
    options.run = true;
    EXPECT_EQ(StartFromCommandLine(*main, options), std::optional<int>(0));
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/a.txt")));
    main->close();
    main.reset();
    auto again = open();
    EXPECT_EQ(again->queueModel()->count(), 1);
}

// ---- layout ----

// On a 1024 by 600 screen the remote list shows at least 15 rows, and the
// local pane leaves the remote list room for its columns.
TEST_F(WindowTells, ASmallScreenKeepsFifteenRemoteRows)
{
    auto main = open(QSize(1024, 600));
    main->show();
    drainEvents();
    // The test screen is smaller: the window as the show step leaves it on
    // a 1024 by 600 screen.
    main->setWindowState(Qt::WindowNoState);
    main->setGeometry(0, 0, 1024, 600);
    drainEvents();
    auto *splitter = main->findChild<QSplitter *>(QStringLiteral("MainSplitter"));
    const QList<int> sizes = splitter->sizes();
    const int local = config::screenDefaults(QSize(1024, 600)).localPanelWidth;
    splitter->setSizes({local, sizes.value(0) + sizes.value(1) - local});
    drainEvents();
    EXPECT_LT(main->messagePanelHeight(), 118);
    EXPECT_LT(main->queuePanelHeight(), 99);
    TMFtpFileInfoList files;
    for (int i = 0; i < 40; ++i)
        files.Add(QByteArray("f") + QByteArray::number(i), "-rw-r--r--", "2024-01-01 12:00", "100", "", "u", "g", "");
    main->remoteList()->LoadLists(TMFtpFileInfoList(), std::move(files));
    drainEvents();
    QAbstractItemView *view = main->remoteList()->currentView();
    const int rowHeight = view->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_GE(view->viewport()->height() / rowHeight, 15)
        << "viewport " << view->viewport()->height() << ", row " << rowHeight;
    EXPECT_EQ(main->localPanelWidth(), 358);
    // Every column of the remote list shown within its width.
    QTreeView *report = main->remoteList()->reportView();
    int columns = 0;
    for (int c = 0; c < report->header()->count(); ++c)
        if (!report->isColumnHidden(c))
            columns += report->header()->sectionSize(c);
    EXPECT_LE(columns, report->viewport()->width());
    // The screens of the Parts keep their widths.
    EXPECT_EQ(config::screenDefaults(QSize(1024, 768)).localPanelWidth, 448);
    EXPECT_EQ(config::screenDefaults(QSize(800, 600)).localPanelWidth, 344);
}
