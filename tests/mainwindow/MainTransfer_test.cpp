// The window's transfer commands against the pyftpdlib server: upload and
// download of a selection, the queue commands, saving and loading the
// queue, the command states in each situation, the command line, and what a
// session's end does to the queue.

#include "engine/TMFtp.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/Main.h"
#include "mainwindow/MainCaptions.h"
#include "mainwindow/Startup.h"
#include "queue/QueueFile.h"
#include "queue/QueueModel.h"
#include "queue/TransferProgress.h"
#include "sites/ConnectRequest.h"
#include "ui/FileListView.h"
#include "ui/InputDialog.h"
#include "ui/MessageBoxes.h"
#include "views/FtpListView.h"

#include "../support/EventLoopWait.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"
#include "../support/ScriptedFtpServer.h"
#include "../support/LocalFiles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace mainwindow;
using testsupport::PyFtpdServer;
using testsupport::waitUntil;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

class TransferWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("BRAMBLEWAY_HOME", home.path().toLocal8Bit());
        ui::SetMessageBoxHook([this](ui::MessageKind, const QString &text) {
            questions << text;
            return true;
        });
    }
    void TearDown() override
    {
        ui::SetMessageBoxHook({});
        qunsetenv("BRAMBLEWAY_HOME");
    }

    std::unique_ptr<TMainForm> open()
    {
        ProgramWindows w = CreateProgramWindows({home.filePath(QStringLiteral("Config.ini")), QSize(1024, 768)});
        std::unique_ptr<TMainForm> main(w.mainForm);
        main->MFtp1()->SetRetries(0);
        main->MFtp1()->SetRetryInterval(0);
        main->MFtp1()->SetPassive(true);
        return main;
    }

    static void connectTo(TMainForm &main, quint16 port, const QString &user = QStringLiteral("user"),
                          const QString &password = QStringLiteral("pass"))
    {
        sites::ConnectRequest request;
        request.server = QStringLiteral("127.0.0.1");
        request.port = port;
        request.userName = user;
        request.password = password;
        main.ConnectToSite(request);
        ASSERT_TRUE(waitUntil([&] { return main.MFtp1()->LoggedIn() && !main.MFtp1()->Busy(); }, 10000));
    }

    // Selects the local pane's entries with these names.
    static void selectLocal(TMainForm &main, const QStringList &names)
    {
        QAbstractItemView *view = main.localList()->currentView();
        QAbstractItemModel *model = view->model();
        ASSERT_TRUE(waitUntil([&] { return model->rowCount(view->rootIndex()) >= names.size(); }, 5000));
        view->selectionModel()->clearSelection();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (names.contains(index.data().toString()))
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    static void selectRemote(TMainForm &main, const QStringList &names)
    {
        QAbstractItemView *view = main.remoteList()->currentView();
        QAbstractItemModel *model = view->model();
        view->selectionModel()->clearSelection();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (names.contains(index.data().toString()))
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    static std::set<QString> enabledOf(TMainForm &main, const QStringList &names)
    {
        main.UpdateCommandStates();
        std::set<QString> out;
        for (const QString &name : names) {
            if (QAction *a = main.action(name); a && a->isEnabled())
                out.insert(name);
            if (QToolButton *b = main.toolButton(name); b && b->isEnabled())
                out.insert(name);
        }
        return out;
    }

    QTemporaryDir home;
    QTemporaryDir local;
    QStringList questions;
};

TEST_F(TransferWindow, UploadAndDownloadOfASelectionThroughTheCommands)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    writeFile(local.filePath(QStringLiteral("src/a.txt")), "alpha");
    writeFile(local.filePath(QStringLiteral("src/文件夹/b.txt")), "beta");
    writeFile(server.root() + QStringLiteral("/pub/c.bin"), QByteArray(70000, 'c'));
    auto main = open();
    main->show();
    main->setLocalPath(local.filePath(QStringLiteral("src")));
    connectTo(*main, server.port());

    selectLocal(*main, {QStringLiteral("a.txt"), QStringLiteral("文件夹")});
    main->action(QStringLiteral("mmiLocalFileUpLoad"))->trigger();
    EXPECT_EQ(questions.value(0), QStringLiteral("   您是否确定要上传 2 个选定的文件或目录？"));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/文件夹/b.txt")), QByteArray("beta"));
    EXPECT_EQ(main->queueModel()->count(), 0);
    EXPECT_EQ(main->operationMode(), omIdle);
    EXPECT_EQ(main->statusPanel()->text(), QStringLiteral("完成"));
    EXPECT_FALSE(main->progressPanel()->isVisible());

    main->MFtp1()->ChangeDirectory("/pub");
    main->MFtp1()->WaitUntilIdle();
    selectRemote(*main, {QStringLiteral("c.bin")});
    const QString dl = local.filePath(QStringLiteral("dl"));
    QDir().mkpath(dl);
    main->setLocalPath(dl);
    main->action(QStringLiteral("mmiRemoteFileDownLoad"))->trigger();
    EXPECT_EQ(questions.value(1), QStringLiteral("   您是否确定要下载“c.bin”文件？"));
    EXPECT_EQ(readFile(dl + QStringLiteral("/c.bin")), QByteArray(70000, 'c'));
    EXPECT_EQ(main->queueModel()->count(), 0);
}

TEST_F(TransferWindow, AddToQueueSaveLoadAndRunThroughTheWindow)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    writeFile(local.filePath(QStringLiteral("src/one.txt")), "one");
    writeFile(server.root() + QStringLiteral("/two.txt"), "two");
    auto main = open();
    main->show();
    main->setLocalPath(local.filePath(QStringLiteral("src")));
    connectTo(*main, server.port());

    selectLocal(*main, {QStringLiteral("one.txt")});
    main->action(QStringLiteral("mmiLocalFileAddQueue"))->trigger();
    selectRemote(*main, {QStringLiteral("two.txt")});
    main->action(QStringLiteral("mmiRemoteFileAddQueue"))->trigger();
    ASSERT_EQ(main->queueModel()->count(), 2);
    EXPECT_EQ(main->queueModel()->text(0, queue::ActionColumn), QStringLiteral("==>"));
    EXPECT_EQ(main->queueModel()->text(1, queue::RemotePathColumn), QStringLiteral("/two.txt"));

    const QString file = local.filePath(QStringLiteral("saved.TQU"));
    ASSERT_TRUE(main->SaveQueueTo(file));
    const QList<queue::QueueEntry> saved = main->queueModel()->entries();
    EXPECT_EQ(main->config().ReadString(QStringLiteral("Load"), QStringLiteral("OpenQueuePath"), QString()),
              local.path() + QLatin1Char('/'));
    main->queueModel()->clear();
    ASSERT_TRUE(main->LoadQueueFrom(file));
    EXPECT_EQ(main->queueModel()->entries(), saved);

    // A file that is not a queue leaves the queue as it was.
    writeFile(local.filePath(QStringLiteral("junk.TQU")), "Brambleway-QUE");
    EXPECT_FALSE(main->LoadQueueFrom(local.filePath(QStringLiteral("junk.TQU"))));
    EXPECT_EQ(main->queueModel()->entries(), saved);

    main->action(QStringLiteral("mmiTransferAllQueue"))->trigger();
    EXPECT_EQ(main->queueModel()->count(), 0);
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/one.txt")), QByteArray("one"));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("src/two.txt"))), QByteArray("two"));
}

TEST_F(TransferWindow, QueueRowsReorderDeleteAndClear)
{
    auto main = open();
    queue::TQueueModel &q = *main->queueModel();
    for (const char *name : {"/a", "/b", "/c"})
        q.append(queue::QueueEntry::make(QStringLiteral("/tmp"), QStringLiteral("1 KB"), queue::DownloadAction(),
                                         QByteArray(name)));
    main->queueList()->selectionModel()->select(q.index(1, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    main->action(QStringLiteral("mmiDeleteSelectQueue"))->trigger();
    EXPECT_EQ(questions.value(0), QStringLiteral("   您是否确定删除选定的队列项目？"));
    ASSERT_EQ(q.count(), 2);
    EXPECT_EQ(q.entry(1).remotePath(), QByteArray("/c"));
    main->action(QStringLiteral("mmiDeleteAllQueue"))->trigger();
    EXPECT_EQ(questions.value(1), QStringLiteral("   您是否确定删除所有队列项目？"));
    EXPECT_EQ(q.count(), 0);
}

// Which commands a user can use in each situation.
TEST_F(TransferWindow, CommandStatesFollowTheSituation)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    writeFile(local.filePath(QStringLiteral("a.txt")), "a");
    writeFile(server.root() + QStringLiteral("/r.txt"), "r");
    auto main = open();
    main->show();
    main->setLocalPath(local.path());
    const QStringList watched = {
        "LocalFileToolUpload", "mmiLocalFileAddQueue", "RemoteFileToolDownLoad", "mmiRemoteFileAddQueue",
        "RemoteFileToolRefresh", "RemoteFileToolStop", "RemoteFileToolDisConnect", "RemoteFileToolReConnect",
        "mmiTransferAllQueue", "mmiTransferSelectQueue", "mmiModifySelectQueue", "mmiDeleteSelectQueue",
        "mmiDeleteAllQueue", "mmiLoadQueue", "mmiSaveQueue", "mmiCopyURL"};
    using S = std::set<QString>;

    // Not connected, empty queue.
    EXPECT_EQ(enabledOf(*main, watched), (S {"mmiLoadQueue"}));

    // Not connected, a selected entry: the queue's own commands only.
    main->queueModel()->append(queue::QueueEntry::make(local.path(), QStringLiteral("1 KB"), queue::DownloadAction(),
                                                       "/r.txt"));
    main->queueList()->selectionModel()->select(main->queueModel()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(enabledOf(*main, watched), (S {"mmiModifySelectQueue", "mmiDeleteSelectQueue", "mmiDeleteAllQueue",
                                            "mmiLoadQueue", "mmiSaveQueue"}));

    // Connected and idle, nothing selected in the panes.
    connectTo(*main, server.port());
    EXPECT_EQ(enabledOf(*main, watched),
              (S {"RemoteFileToolRefresh", "RemoteFileToolDisConnect", "RemoteFileToolReConnect", "mmiTransferAllQueue",
                  "mmiTransferSelectQueue", "mmiModifySelectQueue", "mmiDeleteSelectQueue", "mmiDeleteAllQueue",
                  "mmiLoadQueue", "mmiSaveQueue", "mmiCopyURL"}));

    // A local and a remote selection.
    selectLocal(*main, {QStringLiteral("a.txt")});
    selectRemote(*main, {QStringLiteral("r.txt")});
    const S withSelections = enabledOf(*main, watched);
    for (const char *name : {"LocalFileToolUpload", "mmiLocalFileAddQueue", "RemoteFileToolDownLoad",
                             "mmiRemoteFileAddQueue"})
        EXPECT_TRUE(withSelections.count(QLatin1String(name))) << name;

    // While a run goes on: only Stop and the connection buttons.
    main->setOperationMode(omQueue);
    EXPECT_EQ(enabledOf(*main, watched), (S {"RemoteFileToolStop", "RemoteFileToolDisConnect", "RemoteFileToolReConnect"}));
    main->setOperationMode(omIdle);
}

// Nothing the user can click is silent: every action and tool button of the
// window is in the command table, and the ones without work are disabled.
TEST_F(TransferWindow, EveryCommandIsBuiltOrDisabled)
{
    auto main = open();
    main->UpdateCommandStates();
    const QStringList built = main->commandNames(true);
    const QStringList notBuilt = main->commandNames(false);
    for (QAction *a : main->findChildren<QAction *>()) {
        const QString name = a->objectName();
        if (name.isEmpty() || a->isSeparator() || a->menu() || main->action(name) != a)
            continue; // other windows' actions (the site manager's) are theirs
        if (name.startsWith(QLatin1String("mmi")) && main->popupMenu(name))
            continue; // a menu of the menu bar
        EXPECT_TRUE(built.contains(name) || notBuilt.contains(name)) << name.toStdString() << " is not in the table";
    }
    for (QToolButton *b : main->findChildren<QToolButton *>()) {
        const QString name = b->objectName();
        if (name.isEmpty() || !main->toolButton(name))
            continue;
        EXPECT_TRUE(built.contains(name) || notBuilt.contains(name)) << name.toStdString() << " is not in the table";
    }
    for (const QString &name : notBuilt) {
        if (QAction *a = main->action(name)) {
            EXPECT_FALSE(a->isEnabled()) << name.toStdString();
        }
        if (QToolButton *b = main->toolButton(name)) {
            EXPECT_FALSE(b->isEnabled()) << name.toStdString();
        }
    }
}

TEST_F(TransferWindow, ADroppedSessionKeepsTheQueueTheUsersDisconnectEmptiesIt)
{
    testsupport::ScriptedFtpServer server;
    server.scriptStandardSession();
    server.setDataAction("LIST", testsupport::DataAction {"150 Listing.\r\n", ""});
    server.setReply("TYPE", "200 OK.\r\n");
    auto main = open();
    connectTo(*main, server.port(), QStringLiteral("u"), QStringLiteral("p"));
    main->queueModel()->append(
        queue::QueueEntry::make(local.path(), QStringLiteral("1 KB"), queue::DownloadAction(), "/x"));

    ASSERT_NE(main->windowTitle(), applicationTitle());
    // The server hangs up on the next command.
    server.setReply("CWD", "421 Going away.\r\n", true);
    main->MFtp1()->ChangeDirectory("/elsewhere");
    // The window has seen the session end once its caption lost the server.
    const auto sessionEnded = [&] { return !main->MFtp1()->Connected() && main->windowTitle() == applicationTitle(); };
    ASSERT_TRUE(waitUntil(sessionEnded, 10000));
    EXPECT_EQ(main->queueModel()->count(), 1);

    server.setReply("CWD", "250 OK.\r\n");
    connectTo(*main, server.port(), QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_NE(main->windowTitle(), applicationTitle());
    main->DisConnect();
    ASSERT_TRUE(waitUntil(sessionEnded, 10000));
    EXPECT_EQ(main->queueModel()->count(), 0);
}

TEST_F(TransferWindow, ClosingTheWindowDuringARunStopsItFirst)
{
    PyFtpdServer server({QStringLiteral("--rate"), QStringLiteral("100000")});
    ASSERT_TRUE(server.isRunning());
    writeFile(server.root() + QStringLiteral("/big.bin"), QByteArray(400000, 'b'));
    auto main = open();
    main->show();
    connectTo(*main, server.port());
    main->queueModel()->append(
        queue::QueueEntry::make(local.path(), QStringLiteral("391 KB"), queue::DownloadAction(), "/big.bin"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (main->MFtp1()->BytesTransferred() > 50000) {
            poll.stop();
            main->close();
            EXPECT_TRUE(main->isVisible()); // not before the run has ended
        }
    });
    poll.start(20);
    main->action(QStringLiteral("mmiTransferAllQueue"))->trigger();
    ASSERT_EQ(main->queueModel()->count(), 1);
    EXPECT_EQ(main->queueModel()->entry(0).status(), queue::StatusCancelled());
    EXPECT_TRUE(waitUntil([&] { return !main->isVisible(); }, 5000));
}

TEST(CommandLineOptions, Parsing)
{
    QString error;
    auto all = ParseCommandLine({"ftp://u:p@h:21/x", "--queue", "q.TQU", "--run", "--exists", "resume"}, &error);
    ASSERT_TRUE(all) << error.toStdString();
    EXPECT_EQ(all->address, QStringLiteral("ftp://u:p@h:21/x"));
    EXPECT_EQ(all->queueFile, QStringLiteral("q.TQU"));
    EXPECT_TRUE(all->run);
    EXPECT_EQ(all->existsAnswer, QStringLiteral("Resume"));
    const QList<QStringList> bad = {{"--queue"}, {"--run"}, {"a", "b"}, {"--exists", "maybe", "ftp://h"},
                                    {"--frobnicate"}};
    for (const QStringList &args : bad) {
        error.clear();
        EXPECT_FALSE(ParseCommandLine(args, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(TransferWindow, CommandLineRunTransfersTheQueueAndReportsFailures)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    writeFile(server.root() + QStringLiteral("/pub/tree/x/y.txt"), "deep");
    writeFile(local.filePath(QStringLiteral("up/u.txt")), "up");
    queue::TQueueModel q;
    q.append(queue::QueueEntry::make(local.filePath(QStringLiteral("up")), queue::FolderMarker(),
                                     queue::UploadAction(), "/"));
    q.append(queue::QueueEntry::make(local.filePath(QStringLiteral("dl")), queue::FolderMarker(),
                                     queue::DownloadAction(), "/pub/tree"));
    q.append(queue::QueueEntry::make(local.filePath(QStringLiteral("dl")), QStringLiteral("1 KB"),
                                     queue::DownloadAction(), "/pub/missing.txt"));
    const QString file = local.filePath(QStringLiteral("run.TQU"));
    ASSERT_TRUE(queue::SaveQueueFile(q, file));

    auto main = open();
    main->show();
    CommandLine options;
    options.address = QStringLiteral("ftp://user:pass@127.0.0.1:%1/").arg(server.port());
    options.queueFile = file;
    options.run = true;
    const std::optional<int> status = StartFromCommandLine(*main, options);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/up/u.txt")), QByteArray("up"));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("dl/tree/x/y.txt"))), QByteArray("deep"));
    ASSERT_EQ(main->queueModel()->count(), 1);
    EXPECT_EQ(main->queueModel()->entry(0).remotePath(), QByteArray("/pub/missing.txt"));
}

// The panes' "添加到队列" with a local folder GBK cannot hold: the entries
// keep the folder, survive a saved queue file, and the run puts the files
// there (not in a new folder "????").
TEST_F(TransferWindow, AddToQueueWithAFolderGbkCannotHold)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    writeFile(server.root() + QStringLiteral("/pub/r.txt"), "remote r");
    writeFile(server.root() + QStringLiteral("/pub/tree/t.txt"), "remote t");
    const QString folder = local.filePath(QString::fromUtf8("다운로드 📥"));
    writeFile(folder + QString::fromUtf8("/올림.txt"), "local up");
    auto main = open();
    main->show();
    main->setLocalPath(folder);
    connectTo(*main, server.port());
    selectLocal(*main, {QString::fromUtf8("올림.txt")});
    main->action(QStringLiteral("mmiLocalFileAddQueue"))->trigger();
    main->MFtp1()->ChangeDirectory("/pub");
    main->MFtp1()->WaitUntilIdle();
    selectRemote(*main, {QStringLiteral("r.txt"), QStringLiteral("tree")});
    main->action(QStringLiteral("mmiRemoteFileAddQueue"))->trigger();
    queue::TQueueModel &q = *main->queueModel();
    ASSERT_EQ(q.count(), 3);
    EXPECT_EQ(q.text(0, queue::LocalPathColumn), folder + QString::fromUtf8("/올림.txt"));
    EXPECT_EQ(q.text(1, queue::LocalPathColumn), folder);
    EXPECT_EQ(q.text(2, queue::LocalPathColumn), folder);

    const QString file = local.filePath(QStringLiteral("q.TQU"));
    ASSERT_TRUE(main->SaveQueueTo(file));
    const QList<queue::QueueEntry> saved = q.entries();
    q.clear();
    ASSERT_TRUE(main->LoadQueueFrom(file));
    EXPECT_EQ(q.entries(), saved);

    main->action(QStringLiteral("mmiTransferAllQueue"))->trigger();
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(readFile(server.root() + QString::fromUtf8("/올림.txt")), QByteArray("local up"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/r.txt")), QByteArray("remote r"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/tree/t.txt")), QByteArray("remote t"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList {folder.mid(local.path().size() + 1)});
}

// --download and --upload add their entries after the queue file's, in
// their order, as the panes would; a path that names nothing is reported
// and makes the run's status 1.
TEST_F(TransferWindow, CommandLineTransfersFollowTheQueueFileInOrder)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    writeFile(server.root() + QStringLiteral("/pub/a.txt"), "remote a");
    writeFile(server.root() + QStringLiteral("/pub/docs/b.txt"), "remote b");
    writeFile(server.root() + QStringLiteral("/from-file.txt"), "from the queue file");
    writeFile(local.filePath(QStringLiteral("up/site/index.html")), "index");
    writeFile(local.filePath(QStringLiteral("up/one.txt")), "one");
    QDir().mkpath(server.root() + QStringLiteral("/www"));
    const QString dl = local.filePath(QString::fromUtf8("받기"));
    queue::TQueueModel fromFile;
    fromFile.append(queue::QueueEntry::make(dl, QStringLiteral("1 KB"), queue::DownloadAction(), "/from-file.txt"));
    const QString queueFile = local.filePath(QStringLiteral("q.TQU"));
    ASSERT_TRUE(queue::SaveQueueFile(fromFile, queueFile));

    auto main = open();
    main->show();
    CommandLine options;
    options.address = QStringLiteral("ftp://user:pass@127.0.0.1:%1/pub/").arg(server.port());
    options.queueFile = queueFile;
    options.transfers = {
        {true, "docs", dl},
        {false, "/www", local.filePath(QStringLiteral("up/site"))},
        {true, "/pub/a.txt", dl},
        {false, "../www", local.filePath(QStringLiteral("up/one.txt"))},
        {true, "/pub/missing.txt", dl},
        {false, "/www", local.filePath(QStringLiteral("up/missing.txt"))},
    };
    ASSERT_FALSE(StartFromCommandLine(*main, options));
    queue::TQueueModel &q = *main->queueModel();
    ASSERT_EQ(q.count(), 5);
    const struct {
        const char *size;
        const char *action;
        const char *remote;
        QString local;
    } rows[] = {
        {"1 KB", "<==", "/from-file.txt", dl},
        {"文件夹", "<==", "/pub/docs", dl},
        {"文件夹", "==>", "/www", local.filePath(QStringLiteral("up/site"))},
        {"1 KB", "<==", "/pub/a.txt", dl},
        {"1 KB", "==>", "/pub/../www", local.filePath(QStringLiteral("up/one.txt"))},
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(q.text(row, queue::SizeColumn), QString::fromUtf8(rows[row].size)) << row;
        EXPECT_EQ(q.text(row, queue::ActionColumn), QString::fromUtf8(rows[row].action)) << row;
        EXPECT_EQ(q.entry(row).remotePath(), QByteArray(rows[row].remote)) << row;
        EXPECT_EQ(q.entry(row).localPath(), rows[row].local) << row;
    }
    EXPECT_EQ(main->MFtp1()->CurrentDirectory(), QByteArray("/pub")) << "back where the address led";

    main->popTransferAllQueueClick();
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(readFile(dl + QStringLiteral("/from-file.txt")), QByteArray("from the queue file"));
    EXPECT_EQ(readFile(dl + QStringLiteral("/docs/b.txt")), QByteArray("remote b"));
    EXPECT_EQ(readFile(dl + QStringLiteral("/a.txt")), QByteArray("remote a"));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/www/site/index.html")), QByteArray("index"));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/www/one.txt")), QByteArray("one"));

    // With --run: the status tells that two paths named nothing.
    auto again = open();
    again->show();
    options.queueFile.clear();
    options.transfers = {{true, "/pub/missing.txt", dl}, {true, "/pub/a.txt", dl}};
    options.existsAnswer = QStringLiteral("Overwrite");
    options.run = true;
    EXPECT_EQ(StartFromCommandLine(*again, options), std::optional<int>(1));
    EXPECT_EQ(again->queueModel()->count(), 0);
}

// Closing the window during a recursive delete stops it, and the window
// closes once the delete has ended (it once stayed open and closed itself
// at the end of the next transfer).
TEST_F(TransferWindow, ClosingDuringARecursiveDeleteClosesWhenItEnds)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    for (int i = 0; i < 20; ++i)
        writeFile(server.root() + QStringLiteral("/tree/f%1.txt").arg(i), "x");
    auto main = open();
    main->show();
    connectTo(*main, server.port());
    bool asked = false;
    main->MFtp1()->AddInfoListener([&](QObject *, FtpInfo info, const QString &text) {
        if (info == infoCommand && text.startsWith(QLatin1String("DELE")) && !asked) {
            asked = true;
            QTimer::singleShot(0, main.get(), [&] {
                main->close();
                EXPECT_TRUE(main->isVisible()) << "not before the delete has ended";
            });
        }
    });

    main->runner()->DeleteSelection({"tree"}, {});

    EXPECT_TRUE(asked);
    EXPECT_TRUE(waitUntil([&] { return !main->isVisible(); }, 5000)) << "closed once the delete ended";
    EXPECT_GT(QDir(server.root() + QStringLiteral("/tree")).entryList(QDir::Files).size(), 0) << "stopped";
}

// The same during renames: a close asked for while a rename dialog is up
// stops the renames there; the window closes once the command has ended.
TEST_F(TransferWindow, ClosingDuringRenamesClosesWhenTheyEnd)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning());
    writeFile(server.root() + QStringLiteral("/a.txt"), "a");
    writeFile(server.root() + QStringLiteral("/b.txt"), "b");
    auto main = open();
    main->show();
    connectTo(*main, server.port());
    int asked = 0;
    ui::SetInputHook([&](const QString &, const QString &, const QString &value) {
        ++asked;
        main->close(); // as the desktop's close request arrives meanwhile
        EXPECT_TRUE(main->isVisible());
        return std::optional<QString>(value + QStringLiteral(".old"));
    });
    selectRemote(*main, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    main->remoteList()->currentView()->setFocus();
    main->RemoteFileReNameClick();
    ui::SetInputHook({});

    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFile::exists(server.root() + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFile::exists(server.root() + QStringLiteral("/b.txt")));
    EXPECT_EQ(main->operationMode(), omIdle);
    EXPECT_TRUE(waitUntil([&] { return !main->isVisible(); }, 5000));
}

} // namespace
