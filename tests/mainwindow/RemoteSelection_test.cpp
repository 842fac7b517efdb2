// The remote list's selection in every view style, as the window's commands
// see it: rows clicked in the icon, small-icon, list and report styles reach
// SelectedFolders/SelectedFiles and "copy site URL".

#include "engine/TMFtp.h"
#include "mainwindow/Main.h"
#include "mainwindow/Startup.h"
#include "sites/ConnectRequest.h"
#include "ui/FileListView.h"
#include "ui/MessageBoxes.h"
#include "views/FtpListView.h"

#include "../support/EventLoopWait.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace mainwindow;
using testsupport::PyFtpdServer;
using testsupport::waitUntil;

namespace {

// Each test instance gets one remote view style, passed as an int so that the same test body runs
// unchanged in every style.
class RemoteSelection : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // A fresh settings home in a temporary folder for each test, so Config.ini and any saved
        // state never carry over from one run to the next.
        qputenv("BRAMBLEWAY_HOME", home.path().toLocal8Bit());
        // Every message box is answered with false, which is the No that copySiteURL's credentials
        // question receives further down.
        ui::SetMessageBoxHook([](ui::MessageKind, const QString &) { return false; });
    }
    void TearDown() override
    {
        ui::SetMessageBoxHook({});
        qunsetenv("BRAMBLEWAY_HOME");
    }

    QTemporaryDir home;
};

// Finds the row by its remote name, with the last match winning if a name repeats, then clicks the
// centre of that row in the view of the current style.
void click(TMainForm &main, const QByteArray &name, Qt::KeyboardModifiers modifiers = {})
{
    views::TMFtpListView *list = main.remoteList();
    int row = -1;
    for (int r = 0; r < list->ItemCount(); ++r)
        if (list->listModel()->RemoteName(r) == name)
            row = r;
    // A fatal failure here ends only this helper, not the calling test, so later expectations
    // still run and report their own failures.
    ASSERT_GE(row, 0) << name.constData();
    QAbstractItemView *view = list->currentView();
    QRect rect;
    // Waits up to 3000 ms until the row has a valid rectangle whose centre lies inside the
    // viewport, because the layout may not be done just after a listing arrives.
    ASSERT_TRUE(waitUntil([&] {
        rect = view->visualRect(list->listModel()->index(row, 0));
        return rect.isValid() && view->viewport()->rect().contains(rect.center());
    }, 3000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

TEST_P(RemoteSelection, ClickedRowsReachTheCommands)
{
    PyFtpdServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/pub/docs"));
    QFile f(server.root() + QStringLiteral("/pub/notes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("n");
    f.close();

    ProgramWindows w = CreateProgramWindows({home.filePath(QStringLiteral("Config.ini")), QSize(1024, 768)});
    std::unique_ptr<TMainForm> main(w.mainForm);
    main->MFtp1()->SetRetries(0);
    main->MFtp1()->SetPassive(true);
    main->show();
    // The style is set before connecting, so the listing of /pub loads into that view.
    main->setRemoteViewStyle(GetParam());
    sites::ConnectRequest request;
    request.server = QStringLiteral("127.0.0.1");
    request.port = server.port();
    request.userName = QStringLiteral("user");
    request.password = QStringLiteral("pass");
    main->ConnectToSite(request);
    ASSERT_TRUE(waitUntil([&] { return main->MFtp1()->LoggedIn() && !main->MFtp1()->Busy(); }, 10000));
    main->MFtp1()->ChangeDirectory("/pub");
    main->MFtp1()->WaitUntilIdle();
    // Exactly two items (docs and notes.txt) means the listing of /pub has replaced the root
    // folder's listing.
    ASSERT_TRUE(waitUntil([&] { return main->remoteList()->ItemCount() == 2 && !main->MFtp1()->Busy(); }, 5000));

    click(*main, "docs");
    EXPECT_EQ(main->remoteList()->SelectedFolders(), QList<QByteArray>({"docs"}));
    EXPECT_TRUE(main->remoteList()->SelectedFiles().isEmpty());
    // The clipboard is emptied first, so stale text cannot pass the check.
    QApplication::clipboard()->clear();
    main->copySiteURL();
    // (The credentials question is answered No; the server's port, not 21,
    // is written.)
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ftp://127.0.0.1:%1/pub/docs/").arg(server.port()));

    // Ctrl adds notes.txt to the selection and keeps docs selected.
    click(*main, "notes.txt", Qt::ControlModifier);
    EXPECT_EQ(main->remoteList()->SelectedFolders(), QList<QByteArray>({"docs"}));
    EXPECT_EQ(main->remoteList()->SelectedFiles(), QList<QByteArray>({"notes.txt"}));
    // Two selected: the folder's address only.
    main->copySiteURL();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.port()));
}

std::string styleName(const ::testing::TestParamInfo<int> &info)
{
    // The parameter indexes this array directly, so every value given to the suite must lie
    // between 0 and 3.
    static const char *names[] = {"Icon", "SmallIcon", "List", "Report"};
    return names[info.param];
}

// Runs the test once for each of the four view styles.
INSTANTIATE_TEST_SUITE_P(EveryStyle, RemoteSelection,
                         ::testing::Values(int(ui::vsIcon), int(ui::vsSmallIcon), int(ui::vsList), int(ui::vsReport)),
                         styleName);

} // namespace
