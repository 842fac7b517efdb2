// The remote file commands of the main window against the pyftpdlib server,
// each checked on the server's disk afterwards: new folder, rename, move,
// recursive delete, properties with SITE CHMOD, run, the folder chooser,
// and the remote list's keys.

#include "engine/TMFtp.h"
#include "mainwindow/FtpProperty.h"
#include "mainwindow/Main.h"
#include "mainwindow/RemoteDirForm.h"
#include "mainwindow/Startup.h"
#include "sites/ConnectRequest.h"
#include "ui/FileListView.h"
#include "ui/InputDialog.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"
#include "ui/ShellOpen.h"
#include "views/FtpListView.h"

#include "../support/EventLoopWait.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"
#include "../support/LocalFiles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>

using namespace mainwindow;
using testsupport::PyFtpdServer;
using testsupport::waitUntil;

namespace {

using testsupport::writeFile;

// Returns only the permission bits of the path from stat, or -1 when stat fails, so tests can
// compare against octal literals; a regular file whose st_mode is 0100644 gives 0644, with the
// file-type bits masked off.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Every entry under `root` by relative path; folders end in "/".
std::set<QString> tree(const QString &root)
{
    // A std::set keeps entries sorted and unique, so a comparison with an expected set does not
    // depend on the order in which QDirIterator walks the tree.
    std::set<QString> out;
    // Hidden is included so dot-files created under the root are counted too; NoDotAndDotDot drops
    // the "." and ".." entries of each folder.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // root/tree/x/y/z.txt becomes "tree/x/y/z.txt" and the folder root/tree becomes "tree/";
        // the trailing slash tells an empty folder apart from a file of the same name.
        out.insert(QDir(root).relativeFilePath(path) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
    }
    return out;
}

// One call to the input hook: the caption, prompt and prefilled value a command offered. Tests
// compare these to see which prompt appeared and with what text.
struct Asked
{
    QString caption;
    QString prompt;
    QString value;
};

// Runs `fn` once on the first visible modal dialog of type T, from inside
// the dialog's own event loop.
template <typename T>
class OnModal
{
public:
    // A modal dialog runs a nested event loop and blocks the call that opened it until it closes.
    // The 10 ms timer keeps firing inside that loop, finds the dialog and hands it to fn_, which
    // inspects and closes it so the triggering call can return.
    explicit OnModal(std::function<void(T *)> fn) : fn_(std::move(fn))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // activeModalWidget gives only the topmost modal widget. qobject_cast yields null for
            // any other type, so another dialog is ignored and the next tick tries again.
            T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The timer is stopped before fn_ runs, so the callback fires at most once per
            // watcher, even when fn_ itself spins the event loop while the dialog is still
            // visible, as navigate does.
            timer_.stop();
            ++seen;
            fn_(dialog);
        });
        timer_.start();
    }
    // Number of times fn_ ran, 0 or 1. Tests check it equals 1 to prove the dialog really
    // appeared.
    int seen = 0;

private:
    std::function<void(T *)> fn_;
    // The timer belongs to the watcher. Destroying the watcher at the end of its block or loop
    // iteration stops the polling, so an old watcher cannot catch a later dialog.
    QTimer timer_;
};

// Each test gets its own pyftpdlib server, a temporary home and a temporary local folder. The
// hooks set in SetUp stand in for message boxes, input prompts and shell opening, and record what
// they saw in messages, asked and opened.
class RemoteCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the program's home variable at the temporary folder before any window is created;
        // TearDown unsets it again.
        qputenv("BRAMBLEWAY_HOME", home.path().toLocal8Bit());
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        // Every message text is recorded. Messages that are not confirmations return true.
        // Confirmations take their answer from the front of answers, and get true once answers is
        // empty, which is why a delete with no answers set goes ahead.
        ui::SetMessageBoxHook([this](ui::MessageKind kind, const QString &text) {
            messages << text;
            if (kind != ui::MessageKind::Confirmation)
                return true;
            if (answers.empty())
                return true;
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        });
        // Each request is recorded in asked, and replies are taken from typed in order. An empty
        // typed, or a std::nullopt entry, returns no value, which the rename test relies on as a
        // cancel for one item.
        ui::SetInputHook([this](const QString &caption, const QString &prompt, const QString &value) {
            asked.push_back({caption, prompt, value});
            if (typed.empty())
                return std::optional<QString>();
            const std::optional<QString> answer = typed.front();
            typed.pop_front();
            return answer;
        });
        // Records the path and reports success. RunAfterAnOverwriteAllRunLeavesTheUsersFileAlone
        // swaps in a version that reports failure.
        ui::SetOpenHook([this](const QString &path) {
            opened << path;
            return true;
        });
    }
    void TearDown() override
    {
        // The window is destroyed first, while the hooks are still installed. The hooks are then
        // emptied and simplified texts restored, so a test that switched language does not affect
        // the next one.
        main.reset();
        ui::SetMessageBoxHook({});
        ui::SetInputHook({});
        ui::SetOpenHook({});
        ui::SetUseSimplified(true);
        qunsetenv("BRAMBLEWAY_HOME");
    }

    QString root() const { return server.root(); }

    void Open()
    {
        // The windows are built from a config file in the temporary home. The unique_ptr takes the
        // main form and from then on owns it.
        ProgramWindows w = CreateProgramWindows({home.filePath(QStringLiteral("Config.ini")), QSize(1024, 768)});
        main.reset(w.mainForm);
        // Retries are set to zero with no interval before connecting, so a failed command shows up
        // at once instead of being repeated.
        ftp()->SetRetries(0);
        ftp()->SetRetryInterval(0);
        ftp()->SetPassive(true);
        main->show();
        // The local pane shows the temporary local folder. The run tests check that nothing lands
        // there.
        main->setLocalPath(local.path());
        sites::ConnectRequest request;
        request.server = QStringLiteral("127.0.0.1");
        request.port = server.port();
        request.userName = QStringLiteral("user");
        request.password = QStringLiteral("pass");
        main->ConnectToSite(request);
        // The connection completes asynchronously. waitUntil spins the event loop for up to 10 s
        // until login has finished and the client is idle.
        ASSERT_TRUE(waitUntil([&] { return ftp()->LoggedIn() && !ftp()->Busy(); }, 10000));
        // The listener is added after login, so commands holds only what the tested commands and
        // later listings send. Each text is trimmed, so an entry reads e.g. "MKD 新文件夹" with no
        // line ending.
        ftp()->AddInfoListener([this](QObject *, FtpInfo info, const QString &text) {
            if (info == infoCommand)
                commands << text.trimmed();
        });
        // Remote commands act only while the remote list has the focus, as
        // DeleteAsksWithTheRightTextAndRemovesWholeTrees shows at its end.
        main->remoteList()->currentView()->setFocus();
    }

    TMFtp *ftp() const { return main->MFtp1(); }

    // Matches by prefix: Sent("RN") collects both RNFR and RNTO, and Sent("SITE") collects every
    // SITE CHMOD.
    QStringList Sent(const QString &verb) const
    {
        QStringList out;
        for (const QString &command : commands)
            if (command.startsWith(verb))
                out << command;
        return out;
    }

    void Relist()
    {
        // The forced refresh is expected to have finished by the time RefreshRemoteList returns,
        // so the client must not be busy afterwards.
        main->RefreshRemoteList(true);
        ASSERT_FALSE(ftp()->Busy());
    }

    // Selects the remote rows with these names (all of them must be listed).
    void Select(const QStringList &names)
    {
        // Rows are matched by their column-0 text under the view's root index, i.e. only in the
        // folder being shown. The selection is cleared first, so afterwards exactly the named rows
        // are selected.
        QAbstractItemView *view = main->remoteList()->currentView();
        QAbstractItemModel *model = view->model();
        view->selectionModel()->clearSelection();
        int found = 0;
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (names.contains(index.data().toString())) {
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                ++found;
            }
        }
        // A name that is not listed leaves found short. Select({"a.txt","b.txt","c"}) must find
        // exactly 3 rows.
        ASSERT_EQ(found, names.size()) << names.join(QLatin1Char(',')).toStdString();
    }

    // Triggers a command as the menu does (enabled by the command table first).
    void Trigger(const char *name)
    {
        // Enabled states are recomputed from the current selection and focus before the check.
        // Trigger therefore also proves the command would be enabled in the menu, which a direct
        // ...Click call skips.
        main->UpdateCommandStates();
        QAction *a = main->action(QLatin1String(name));
        ASSERT_TRUE(a) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }

    // Members are destroyed in reverse order, so main (if not already reset) goes before the
    // temporary folders and the server.
    PyFtpdServer server;
    QTemporaryDir home;
    QTemporaryDir local;
    std::unique_ptr<TMainForm> main;
    QStringList messages;
    // Replies for confirmation messages, consumed from the front.
    std::deque<bool> answers;
    std::vector<Asked> asked;
    // Replies for input prompts, consumed from the front; std::nullopt means Cancel.
    std::deque<std::optional<QString>> typed;
    QStringList opened;
    QStringList commands;
};

TEST_F(RemoteCommands, NewFolderCreatesItRefusesAListedNameAndAForbiddenOne)
{
    // "pub" exists before login, so it is in the first listing and the later attempt to create it
    // can be refused without asking the server.
    QDir(root()).mkpath(QStringLiteral("pub"));
    Open();

    typed = {QStringLiteral("新文件夹")};
    Trigger("mmiRemoteFileCreateDirectory");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("新建远程文件夹"));
    EXPECT_EQ(asked[0].prompt, QStringLiteral("请输入新文件夹的名称."));
    EXPECT_EQ(asked[0].value, QString());
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/新文件夹")).isDir());
    // FolderIndex takes the name as UTF-8 bytes. A non-negative index shows the listing was read
    // again after MKD.
    EXPECT_GE(ftp()->FolderIndex(QStringLiteral("新文件夹").toUtf8()), 0) << "listed again";

    typed = {QStringLiteral("pub")};
    // A second action name reaches the same command. Since "pub" is already listed, the user is
    // told and no MKD is sent.
    Trigger("RemoteFileCreateDirectory");
    EXPECT_EQ(messages, QStringList{QStringLiteral("   远程文件夹“pub”已经存在，创建文件夹失败！\r")});

    typed = {QStringLiteral("a:b")};
    // Calling the handler directly bypasses Trigger's enabled check. The name containing ":" is
    // refused with the forbidden-name message.
    main->RemoteFileCreateDirectoryClick();
    EXPECT_EQ(messages.value(1), ui::ForbiddenNameText());
    // Only the first MKD reached the server; neither the listed name nor the forbidden one was
    // sent.
    EXPECT_EQ(Sent(QStringLiteral("MKD")), QStringList{QStringLiteral("MKD 新文件夹")});

    // SetLanguage(false) switches to the traditional texts; the same refusal then appears in
    // traditional characters as messages[2].
    main->SetLanguage(false);
    typed = {QStringLiteral("pub")};
    main->RemoteFileCreateDirectoryClick();
    EXPECT_EQ(asked.back().caption, QStringLiteral("新建遠程文件夾"));
    EXPECT_EQ(asked.back().prompt, QStringLiteral("請輸入新文件夾的名稱."));
    EXPECT_EQ(messages.value(2), QStringLiteral("   遠程文件夾“pub”已經存在，創建文件夾失敗！\r"));
    // The mode is back to idle, so none of the three outcomes left the window in a busy state.
    EXPECT_EQ(main->operationMode(), omIdle);
}

TEST_F(RemoteCommands, RenameAsksForEachItemInListOrderAndACancelSkipsOnlyThatOne)
{
    writeFile(root() + QStringLiteral("/a.txt"), "a");
    writeFile(root() + QStringLiteral("/b.txt"), "b");
    QDir(root()).mkpath(QStringLiteral("c"));
    Open();
    Select({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c")});

    // c: a forbidden name first (asked again), then c2; a.txt: cancelled;
    // b.txt: 文件.txt.
    typed = {QStringLiteral("c:2"), QStringLiteral("c2"), std::nullopt, QStringLiteral("文件.txt")};
    // The prompts come in the order c, c, a.txt, b.txt, so the folder, listed ahead of the files,
    // is asked first whatever order Select received. The forbidden "c:2" gets the message and a
    // second prompt for the same item, which takes "c2". The std::nullopt cancels only a.txt, and
    // b.txt is still renamed.
    Trigger("mmiRemoteFileReName");

    ASSERT_EQ(asked.size(), 4u);
    QStringList values;
    for (const Asked &a : asked) {
        EXPECT_EQ(a.caption, QStringLiteral("远程重命名"));
        EXPECT_EQ(a.prompt, QStringLiteral("请输入新文件名称."));
        values << a.value;
    }
    EXPECT_EQ(values, (QStringList{QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("a.txt"),
                                   QStringLiteral("b.txt")}));
    EXPECT_EQ(messages, QStringList{ui::ForbiddenNameText()});
    EXPECT_EQ(tree(root()), (std::set<QString>{QStringLiteral("a.txt"), QStringLiteral("c2/"),
                                               QStringLiteral("文件.txt")}));
    // c2 appears in the client's folder list, so the listing was read again after the renames.
    EXPECT_GE(ftp()->FolderIndex("c2"), 0) << "listed again";
    EXPECT_EQ(main->operationMode(), omIdle);

    // An unchanged name sends nothing.
    Select({QStringLiteral("a.txt")});
    typed = {QStringLiteral("a.txt")};
    // commands is cleared so the check below sees only this command's traffic; typing the current
    // name back sends neither RNFR nor RNTO.
    commands.clear();
    main->RemoteFileReNameClick();
    EXPECT_TRUE(Sent(QStringLiteral("RN")).isEmpty()) << commands.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RemoteCommands, MoveIntoASubfolderAndNothingWhenTheValueIsUnchangedOrForbidden)
{
    writeFile(root() + QStringLiteral("/a.txt"), "a");
    writeFile(root() + QStringLiteral("/b.txt"), "b");
    writeFile(root() + QStringLiteral("/stay.txt"), "s");
    QDir(root()).mkpath(QStringLiteral("sub"));
    Open();

    // Both files share one prompt, prefilled with the current folder "/".
    Select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // "/" is the current folder, so nothing changes. "/s*b" holds a forbidden character, yet the
    // checks below expect neither an RN command nor a message for either answer.
    typed = {QStringLiteral("/")};
    Trigger("RemoteFileMove");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("移动文件"));
    EXPECT_EQ(asked[0].prompt, QStringLiteral("将文件移动到..."));
    EXPECT_EQ(asked[0].value, QStringLiteral("/"));
    typed = {QStringLiteral("/s*b")};
    main->RemoteFileMoveClick();
    EXPECT_TRUE(Sent(QStringLiteral("RN")).isEmpty()) << commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.isEmpty());

    // Both selected files move to /sub, and stay.txt is untouched.
    typed = {QStringLiteral("/sub")};
    main->RemoteFileMoveClick();
    EXPECT_EQ(tree(root()), (std::set<QString>{QStringLiteral("stay.txt"), QStringLiteral("sub/"),
                                               QStringLiteral("sub/a.txt"), QStringLiteral("sub/b.txt")}));
    // a.txt is gone from the current folder's list, so the list was refreshed after the move.
    EXPECT_LT(ftp()->FileList().IndexOfName("a.txt"), 0) << "listed again";
    EXPECT_EQ(main->operationMode(), omIdle);
}

TEST_F(RemoteCommands, DeleteAsksWithTheRightTextAndRemovesWholeTrees)
{
    writeFile(root() + QStringLiteral("/tree/x/y/z.txt"), "z");
    writeFile(root() + QStringLiteral("/tree/top.txt"), "t");
    writeFile(root() + QStringLiteral("/one.txt"), "1");
    writeFile(root() + QStringLiteral("/two.txt"), "2");
    QDir(root()).mkpath(QStringLiteral("empty"));
    writeFile(root() + QStringLiteral("/keep.txt"), "k");
    Open();

    // The cache setting is recorded so the test can check that the recursive delete leaves it as
    // it was; the current folder is likewise expected back at "/".
    const bool cache = ftp()->Cache();
    Select({QStringLiteral("tree")});
    // Declining each confirmation shows the folder wording for "tree" and the file wording for
    // "one.txt".
    answers = {false};
    Trigger("mmiRemoteFileDelete");
    Select({QStringLiteral("one.txt")});
    answers = {false};
    main->RemoteFileDeleteClick();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("   您是否确定要删除“tree”目录？"),
                                     QStringLiteral("   您是否确定要删除“one.txt”文件？")}));
    // 9 entries: tree/, tree/x/, tree/x/y/, tree/x/y/z.txt, tree/top.txt, one.txt, two.txt, empty/
    // and keep.txt.
    EXPECT_EQ(tree(root()).size(), 9u) << "nothing deleted";

    Select({QStringLiteral("tree")});
    // answers is empty now, so the confirmation gets true and the whole tree, nested files
    // included, is removed.
    main->RemoteFileDeleteClick();
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/tree")));
    Select({QStringLiteral("empty"), QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    main->RemoteFileDeleteClick();
    // Three items get one confirmation that gives their count. messages[2] was the confirmation
    // for the tree delete.
    EXPECT_EQ(messages.value(3), QStringLiteral("   您是否确定要删除 3 个选定的文件或目录？"));
    EXPECT_EQ(tree(root()), std::set<QString>{QStringLiteral("keep.txt")});
    // Only keep.txt is left in the list, so it was read again after the delete.
    EXPECT_EQ(main->remoteList()->ItemCount(), 1) << "listed again";
    EXPECT_EQ(main->operationMode(), omIdle);
    EXPECT_EQ(ftp()->Cache(), cache);
    EXPECT_EQ(ftp()->CurrentDirectory(), QByteArray("/"));

    main->SetLanguage(false);
    Select({QStringLiteral("keep.txt")});
    answers = {false};
    main->RemoteFileDeleteClick();
    EXPECT_EQ(messages.back(), QStringLiteral("   您是否確定要刪除“keep.txt”文件？"));

    // Only while the remote list has the focus.
    main->localList()->currentView()->setFocus();
    const qsizetype before = messages.size();
    main->RemoteFileDeleteClick();
    EXPECT_EQ(messages.size(), before);
}

TEST_F(RemoteCommands, PropertiesShowTheMergedPermissionsAndSendChmodOnlyForAChange)
{
    writeFile(root() + QStringLiteral("/a.txt"), "12345");
    writeFile(root() + QStringLiteral("/b.sh"), "#!/bin/sh\n");
    // The modes are set explicitly so the expected values do not depend on the umask: 0644 for
    // a.txt and 0744 for b.sh.
    ASSERT_EQ(::chmod(QFile::encodeName(root() + QStringLiteral("/a.txt")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root() + QStringLiteral("/b.sh")).constData(), 0744), 0);
    Open();

    // Two files: merged text and value; OK without a change sends nothing.
    Select({QStringLiteral("a.txt"), QStringLiteral("b.sh")});
    QString name, value, location;
    {
        OnModal<TPropertyForm> watch([&](TPropertyForm *form) {
            name = form->nameBox()->text();
            value = form->Value();
            location = form->locationLabel()->text();
            // For files at 0644 and 0744 the form shows 644, with the owner execute bit that only
            // b.sh has left out.
            EXPECT_EQ(form->PermissionText(), QStringLiteral("-rw-r--r--"));
            form->okButton()->click();
        });
        Trigger("mmiRemoteFileProperty");
        EXPECT_EQ(watch.seen, 1);
    }
    EXPECT_EQ(name, QStringLiteral("选择：0 个文件夹,2 个文件"));
    EXPECT_EQ(value, QStringLiteral("644"));
    EXPECT_EQ(location, QStringLiteral("位置：/"));
    EXPECT_TRUE(Sent(QStringLiteral("SITE")).isEmpty());

    // A change goes to both files, in list order, and the list is read again.
    Select({QStringLiteral("a.txt"), QStringLiteral("b.sh")});
    {
        OnModal<TPropertyForm> watch([&](TPropertyForm *form) {
            // Ticking group write turns 644 into 664. The whole value goes to each file in list
            // order, so b.sh also loses its owner execute bit: 0744 becomes 0664.
            form->findChild<QCheckBox *>(QStringLiteral("GroupWrite"))->click();
            form->okButton()->click();
        });
        main->RemoteFilePropertyClick();
        EXPECT_EQ(watch.seen, 1);
    }
    EXPECT_EQ(Sent(QStringLiteral("SITE")),
              (QStringList{QStringLiteral("SITE CHMOD 664 a.txt"), QStringLiteral("SITE CHMOD 664 b.sh")}));
    EXPECT_EQ(modeOf(root() + QStringLiteral("/a.txt")), 0664);
    EXPECT_EQ(modeOf(root() + QStringLiteral("/b.sh")), 0664);

    // One file: its own texts; 800 typed sends nothing.
    Select({QStringLiteral("a.txt")});
    QString type, size, date;
    {
        OnModal<TPropertyForm> watch([&](TPropertyForm *form) {
            name = form->nameBox()->text();
            type = form->typeLabel()->text();
            size = form->sizeLabel()->text();
            date = form->dateLabel()->text();
            value = form->Value();
            // The typed "800" is not made of octal digits, and the SITE count stays at 2
            // afterwards.
            form->valueBox()->setText(QStringLiteral("800"));
            form->okButton()->click();
        });
        main->RemoteFilePropertyClick();
    }
    EXPECT_EQ(name, QStringLiteral("a.txt"));
    EXPECT_TRUE(type.startsWith(QStringLiteral("类型："))) << type.toStdString();
    EXPECT_GT(type.size(), 3);
    // "12345" is 5 bytes, which gives the size text.
    EXPECT_EQ(size, QStringLiteral("大小：5 字节"));
    EXPECT_TRUE(date.startsWith(QStringLiteral("日期："))) << date.toStdString();
    EXPECT_GT(date.size(), 3);
    // The value reflects the change made in the previous step.
    EXPECT_EQ(value, QStringLiteral("664"));
    EXPECT_EQ(Sent(QStringLiteral("SITE")).size(), 2);
    EXPECT_EQ(modeOf(root() + QStringLiteral("/a.txt")), 0664);

    // Close sends nothing either.
    {
        OnModal<TPropertyForm> watch([&](TPropertyForm *form) {
            // The checkbox change is discarded by Close, so no SITE command follows.
            form->findChild<QCheckBox *>(QStringLiteral("PublicWrite"))->click();
            form->closeButton()->click();
        });
        main->RemoteFilePropertyClick();
    }
    EXPECT_EQ(Sent(QStringLiteral("SITE")).size(), 2);
    EXPECT_EQ(main->operationMode(), omIdle);
}

TEST_F(RemoteCommands, PropertiesOfAFolderInTraditional)
{
    QDir(root()).mkpath(QStringLiteral("文档"));
    ASSERT_EQ(::chmod(QFile::encodeName(root() + QStringLiteral("/文档")).constData(), 0755), 0);
    Open();
    // Traditional texts are chosen after connecting; the form's title and labels use them. A
    // folder shows an empty size and its own mode, 755.
    main->SetLanguage(false);
    Select({QStringLiteral("文档")});
    QString type, size, value, title;
    OnModal<TPropertyForm> watch([&](TPropertyForm *form) {
        title = form->windowTitle();
        type = form->typeLabel()->text();
        size = form->sizeLabel()->text();
        value = form->Value();
        form->closeButton()->click();
    });
    main->RemoteFilePropertyClick();
    EXPECT_EQ(title, QStringLiteral("屬性"));
    EXPECT_EQ(type, QStringLiteral("類型：文件夾"));
    EXPECT_EQ(size, QStringLiteral("大小："));
    EXPECT_EQ(value, QStringLiteral("755"));
}

// "执行" opens a private copy, never a file in the local pane's folder.
TEST_F(RemoteCommands, RunDownloadsTheFileAndOpensItOnlyWithTheListedSize)
{
    writeFile(root() + QStringLiteral("/说明.txt"), "hello");
    writeFile(root() + QStringLiteral("/empty.txt"), QByteArray());
    Open();

    Select({QStringLiteral("说明.txt")});
    Trigger("mmiRemoteFileExecute");
    // Runs open a copy in a private folder of the window. That folder has mode 0700, and the local
    // pane's folder stays empty.
    const QString copies = main->openCopiesFolder();
    ASSERT_FALSE(copies.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(copies + QLatin1Char('/'))) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/说明.txt"))) << opened[0].toStdString();
    QFile f(opened.value(0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("hello"));
    EXPECT_EQ(modeOf(copies), 0700) << "nobody else may read or swap the copies";
    EXPECT_FALSE(QFileInfo::exists(local.filePath(QStringLiteral("说明.txt"))));

    // A file listed with size 0 is not downloaded or opened, leaves no entry in the queue and
    // shows no message.
    Select({QStringLiteral("empty.txt")});
    main->RemoteFileExecuteClick();
    EXPECT_EQ(opened.size(), 1) << "a file listed with size 0 is not opened";
    EXPECT_EQ(main->operationMode(), omIdle);
    EXPECT_EQ(main->queueModel()->count(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Destroying the window removes the copies folder.
    main.reset();
    EXPECT_FALSE(QFileInfo::exists(copies)) << "the copies go with the program";
}

// After a run answered "全部 覆盖", "执行" once replaced the user's own file
// of the same name in the local pane's folder without a word.
TEST_F(RemoteCommands, RunAfterAnOverwriteAllRunLeavesTheUsersFileAlone)
{
    writeFile(root() + QStringLiteral("/a.txt"), "the server's a");
    writeFile(root() + QStringLiteral("/b.txt"), "the server's b");
    writeFile(local.filePath(QStringLiteral("a.txt")), "the user's own a");
    Open();
    // What the dialog leaves behind after "全部" with "覆  盖".
    main->runner()->state().ApplyToAll = true;
    main->runner()->state().RememberedAnswer = QStringLiteral("Overwrite");

    Select({QStringLiteral("a.txt")});
    Trigger("mmiRemoteFileExecute");
    // The user's local a.txt keeps its content, the opened copy holds the server's data, and the
    // run clears the remembered answer.
    EXPECT_EQ(testsupport::readFile(local.filePath(QStringLiteral("a.txt"))), QByteArray("the user's own a"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(testsupport::readFile(opened[0]), QByteArray("the server's a"));
    EXPECT_FALSE(main->runner()->state().ApplyToAll);
    EXPECT_TRUE(main->runner()->state().RememberedAnswer.isEmpty());

    // A second copy of the same name is a new file; the first stays for a
    // viewer that still shows it.
    Select({QStringLiteral("a.txt")});
    // A second run of the same name gets a different path, and the first copy keeps its content.
    Trigger("mmiRemoteFileExecute");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_EQ(testsupport::readFile(opened[0]), QByteArray("the server's a"));

    // No application for the file: the user is told.
    ui::SetOpenHook([this](const QString &path) {
        opened << path;
        return false;
    });
    Select({QStringLiteral("b.txt")});
    Trigger("mmiRemoteFileExecute");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("   没有可以打开“b.txt”的应用程序。"));
}

TEST_F(RemoteCommands, ChooserCancelGoesBackToTheStartFolderAndOkStays)
{
    QDir(root()).mkpath(QStringLiteral("pub/in"));
    Open();
    ASSERT_TRUE(main->remoteDirForm());

    // Selecting /pub/in gives its tree node. The tree is set back to the client's folder, and then
    // NavigateTo moves the client to /pub/in; the wait checks it got there, so Cancel has a real
    // change to undo.
    auto navigate = [this](TRemoteDirForm *form) {
        views::TMFtpTreeView *tree = form->tree();
        tree->SelectPath("/pub/in");
        QTreeWidgetItem *in = tree->CurrentNode();
        tree->SelectPath(ftp()->CurrentDirectory());
        tree->NavigateTo(in);
        EXPECT_TRUE(waitUntil([&] { return !ftp()->Busy() && ftp()->CurrentDirectory() == "/pub/in"; }, 10000));
    };
    QString title, ok;
    {
        OnModal<TRemoteDirForm> watch([&](TRemoteDirForm *form) {
            title = form->windowTitle();
            ok = form->okButton()->text();
            navigate(form);
            form->cancelButton()->click();
        });
        Trigger("mmiRemoteFileViewDirectory");
        EXPECT_EQ(watch.seen, 1);
    }
    EXPECT_EQ(title, QStringLiteral("浏览远程目录"));
    EXPECT_EQ(ok, QStringLiteral("确  定"));
    // After Cancel the client is back in "/" and idle; after OK below it stays in /pub/in.
    EXPECT_EQ(ftp()->CurrentDirectory(), QByteArray("/"));
    EXPECT_FALSE(ftp()->Busy());

    main->SetLanguage(false);
    {
        OnModal<TRemoteDirForm> watch([&](TRemoteDirForm *form) {
            title = form->windowTitle();
            navigate(form);
            form->okButton()->click();
        });
        main->RemoteFileViewDirectoryClick();
    }
    EXPECT_EQ(title, QStringLiteral("浏覽遠程目錄"));
    EXPECT_EQ(ftp()->CurrentDirectory(), QByteArray("/pub/in"));
}

// The keys of the remote list reach its commands only while it has the focus.
TEST_F(RemoteCommands, TheRemoteListsKeys)
{
    writeFile(root() + QStringLiteral("/a.txt"), "abc");
    writeFile(root() + QStringLiteral("/b.txt"), "b");
    QDir(root()).mkpath(QStringLiteral("dir"));
    Open();
    // Qt gives keyboard focus only inside the active window, so the window is activated before the
    // view takes the focus.
    QApplication::setActiveWindow(main.get());
    QAbstractItemView *view = main->remoteList()->currentView();
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    // Before each key the window is reactivated, the view focused and command states updated.
    // processEvents afterwards handles what the key posted.
    auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The window is active again after a dialog closes, as on a desktop.
        QApplication::setActiveWindow(main.get());
        view->setFocus();
        main->UpdateCommandStates();
        QTest::keyClick(view, Qt::Key(k), modifiers);
        QCoreApplication::processEvents();
    };

    Select({QStringLiteral("a.txt")});
    answers = {false};
    key(Qt::Key_Delete);
    EXPECT_EQ(messages.value(0), QStringLiteral("   您是否确定要删除“a.txt”文件？"));

    // Keys that open an input prompt, each identified by the caption of the prompt it shows.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *caption;
    } asking[] = {
        {Qt::Key_F2, Qt::NoModifier, "远程重命名"},
        {Qt::Key_M, Qt::ControlModifier, "移动文件"},
        {Qt::Key_Insert, Qt::NoModifier, "新建远程文件夹"},
    };
    for (const auto &k : asking) {
        Select({QStringLiteral("a.txt")});
        const size_t before = asked.size();
        key(k.key, k.modifiers);
        ASSERT_EQ(asked.size(), before + 1) << k.caption;
        EXPECT_EQ(asked.back().caption, QString::fromUtf8(k.caption));
    }

    // Ctrl+R and Alt+Return each open the properties form. The current folder stays "/", so
    // Alt+Return did not open anything as plain Return would.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                   Qt::KeyboardModifiers(Qt::AltModifier)}) {
        Select({QStringLiteral("a.txt")});
        OnModal<TPropertyForm> watch([](TPropertyForm *form) { form->closeButton()->click(); });
        key(modifiers == Qt::ControlModifier ? Qt::Key_R : Qt::Key_Return, modifiers);
        EXPECT_EQ(watch.seen, 1);
        EXPECT_EQ(ftp()->CurrentDirectory(), QByteArray("/"));
    }
    {
        OnModal<TRemoteDirForm> watch([](TRemoteDirForm *form) { form->cancelButton()->click(); });
        // Ctrl+Insert opens the remote folder chooser.
        key(Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(watch.seen, 1);
    }

    Select({QStringLiteral("a.txt")});
    key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(main->openCopiesFolder() + QLatin1Char('/'))) << opened[0].toStdString();

    // pyftpdlib offers MLSD, so folders are listed with it.
    const qsizetype lists = Sent(QStringLiteral("MLSD")).size();
    key(Qt::Key_F5);
    EXPECT_EQ(Sent(QStringLiteral("MLSD")).size(), lists + 1);

    Select({QStringLiteral("a.txt")});
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(main->remoteList()->SelectedFiles().size() + main->remoteList()->SelectedFolders().size(), 3);
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(main->remoteList()->SelectedFiles().isEmpty());
    Select({QStringLiteral("b.txt")});
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(main->remoteList()->SelectedFiles(), QList<QByteArray>{"a.txt"});
    EXPECT_EQ(main->remoteList()->SelectedFolders(), QList<QByteArray>{"dir"});

    // Enter opens the selected folder, Backspace goes back.
    Select({QStringLiteral("dir")});
    // Return acts on the current index, so the selected row is also made current without changing
    // the selection.
    view->selectionModel()->setCurrentIndex(view->selectionModel()->selectedIndexes().value(0),
                                            QItemSelectionModel::NoUpdate);
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !ftp()->Busy() && ftp()->CurrentDirectory() == "/dir"; }, 5000));
    key(Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return !ftp()->Busy() && ftp()->CurrentDirectory() == "/"; }, 5000));

    // With the focus in the local pane the same keys are not the remote ones.
    Select({QStringLiteral("a.txt")});
    // With the focus in the local pane, any prompt must not be a remote one and any message must
    // not name the remote a.txt.
    main->localList()->currentView()->setFocus();
    QCoreApplication::processEvents();
    const size_t askedBefore = asked.size();
    const qsizetype messagesBefore = messages.size();
    for (const int k : {int(Qt::Key_Delete), int(Qt::Key_F2), int(Qt::Key_Insert)}) {
        main->UpdateCommandStates();
        QTest::keyClick(main->localList()->currentView(), Qt::Key(k));
    }
    for (size_t i = askedBefore; i < asked.size(); ++i)
        EXPECT_FALSE(asked[i].caption.contains(QStringLiteral("远程"))) << asked[i].caption.toStdString();
    for (qsizetype i = messagesBefore; i < messages.size(); ++i)
        EXPECT_FALSE(messages[i].contains(QStringLiteral("a.txt"))) << messages[i].toStdString();
}

} // namespace
