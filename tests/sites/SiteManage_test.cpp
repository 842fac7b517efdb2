/*
 * Tests for the site manager dialog, TSiteForm, driving it as a user would: building site trees,
 * typing into fields, deleting, connecting, dragging, and opening damaged or older books. Each
 * test gets a temporary book path from the fixture and simplified-Chinese texts. Message boxes are
 * replaced by a hook that records each text and returns a preset answer, so nothing blocks. Many
 * tests fill a book with one form, close it with reject(), which the tests show saves the book,
 * then open a second form on the same path to check what was kept. Modal runs through OpenFromMenu
 * are driven by zero-delay timers, which fire once the dialog's own event loop is running.
 */
#include "sites/PasswordVault.h"
#include "sites/Seal.h"
#include "sites/SiteManage.h"
#include "sites/SiteTreeView.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include "../support/PrintQString.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace sites;

namespace {

// Fixture shared by the site manager tests. Its hook and language switch are set before and undone
// after each test.
class SiteManager : public ::testing::Test
{
protected:
    // The directory and everything in it are removed when the fixture is destroyed. The book file
    // inside it exists only after some form saves.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ftp.dat"));
    // Every text passed to a message box during the test, in order of appearance.
    QList<QString> boxes;
    // What the hook answers to every box: true acts as "yes", so tests that need a refusal set it
    // to false first.
    bool answer = true;

    void SetUp() override
    {
        // Expected texts below are in simplified characters. The language test switches to
        // traditional and sets this back before it ends.
        ui::SetUseSimplified(true);
        // The hook captures this fixture, which is why TearDown removes it again.
        ui::SetMessageBoxHook([this](ui::MessageKind, const QString &text) {
            boxes.append(text);
            return answer;
        });
    }
    void TearDown() override { ui::SetMessageBoxHook({}); }

    // qobject_cast gives null when the named control is not a QLineEdit.
    QLineEdit *edit(TSiteForm &f, const char *name) { return qobject_cast<QLineEdit *>(f.control(QLatin1String(name))); }

    // Types into a field as a user does (textEdited is emitted).
    void type(TSiteForm &f, const char *name, const QString &text)
    {
        // Unlike setText, these calls emit textEdited, which is how the form notices a change.
        // Inserting an empty text leaves the field empty, which is how a credential is cleared.
        QLineEdit *e = edit(f, name);
        e->selectAll();
        e->del();
        e->insert(text);
    }

    // Root / G{ s1, s2 } / E{} / top
    void buildBook()
    {
        // The sites go in as s2 and then s1, so the order the tree shows proves that it sorts by
        // name. Each add opens a name editor; the last one is closed before the form is dismissed.
        TSiteForm f(path);
        TSiteNode *root = f.tree()->firstNode();
        TSiteNode *g = f.AddSiteEntry(root, true, QStringLiteral("G"));
        f.AddSiteEntry(g, false, QStringLiteral("s2"));
        f.AddSiteEntry(g, false, QStringLiteral("s1"));
        f.AddSiteEntry(root, true, QStringLiteral("E"));
        f.AddSiteEntry(root, false, QStringLiteral("top"));
        f.treeView()->closePersistentEditor(f.treeView()->currentIndex());
        f.reject();
    }

    // Returns the first node in nodes() order whose text matches, or null when none does.
    TSiteNode *find(TSiteForm &f, const QString &text)
    {
        for (TSiteNode *n : f.tree()->nodes())
            if (n->text == text)
                return n;
        return nullptr;
    }
};

} // namespace

TEST_F(SiteManager, WithoutABookStartsWithTheRootGroup)
{
    TSiteForm f(path);
    ASSERT_EQ(f.tree()->nodeCount(), 1);
    TSiteNode *root = f.tree()->firstNode();
    // A form opened without a book holds a single root group. The root's record is named after
    // position 0.
    EXPECT_EQ(root->text, QStringLiteral("站点管理"));
    ASSERT_TRUE(root->record);
    EXPECT_EQ(root->record->Name, QStringLiteral("SiteID0"));
    EXPECT_EQ(f.selectedNode(), root);
    EXPECT_FALSE(f.action("mmiDeleteSite")->isEnabled());
    EXPECT_FALSE(f.action("mmiRenameSite")->isEnabled());
    EXPECT_FALSE(f.tree()->flags(f.tree()->indexOf(root)) & Qt::ItemIsEditable);
    EXPECT_FALSE(f.tree()->flags(f.tree()->indexOf(root)) & Qt::ItemIsDragEnabled);
    // Opening alone writes nothing. Only closing the form creates the book file.
    EXPECT_FALSE(QFile::exists(path));
    f.reject();
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(SiteManager, NewEntriesLandWhereTheSelectionSays)
{
    buildBook();
    TSiteForm f(path);
    TSiteNode *g = find(f, QStringLiteral("G"));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->childCount(), 2);
    EXPECT_EQ(g->child(0)->text, QStringLiteral("s1"));

    // A site added while a site of G is selected goes into G, sorted, in edit mode.
    TSiteNode *added = f.AddSiteEntry(g->child(1), false, QStringLiteral("s0"));
    EXPECT_EQ(added->parent(), g);
    // "s0" sorts before "s1", so the new site becomes child 0 of G.
    EXPECT_EQ(g->child(0), added);
    EXPECT_EQ(added->record->Port, QStringLiteral("21"));
    EXPECT_EQ(f.selectedNode(), added);
    EXPECT_TRUE(f.treeView()->viewport()->findChild<QLineEdit *>()); // the name is being edited
    f.treeView()->closePersistentEditor(f.treeView()->currentIndex());

    // A group added while an empty group is selected goes next to it.
    TSiteNode *e = find(f, QStringLiteral("E"));
    // E is an empty group, so the new group goes beside it, under E's parent.
    TSiteNode *group = f.AddSiteEntry(e, true, QStringLiteral("F"));
    EXPECT_EQ(group->parent(), e->parent());
    EXPECT_EQ(group->imageIndex, siGroupCollapsed);
    EXPECT_TRUE(group->record->Port.isEmpty());
    // Records are named after the nodes' positions again.
    const auto nodes = f.tree()->nodes();
    // After an insertion every record is renamed by its node's place in nodes(). For example, the
    // root is SiteID0 and the next node is SiteID1.
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->record->Name, QStringLiteral("SiteID%1").arg(i));
}

TEST_F(SiteManager, FieldsGoStraightIntoTheRecord)
{
    TSiteForm f(path);
    TSiteNode *site = f.AddSiteEntry(f.tree()->firstNode(), false, QStringLiteral("demo"));
    f.treeView()->closePersistentEditor(f.treeView()->currentIndex());
    // The connect button stays disabled until server, user name and password are all present.
    EXPECT_FALSE(f.button("ConnectSite")->isEnabled());
    type(f, "SiteServerName", QStringLiteral("127.0.0.1"));
    type(f, "SiteUserName", QStringLiteral("用户"));
    EXPECT_FALSE(f.button("ConnectSite")->isEnabled()); // no password yet
    type(f, "SitePassword", QStringLiteral("secret"));
    EXPECT_TRUE(f.button("ConnectSite")->isEnabled());
    // A six-digit port is not taken, and the field falls back to the "21" it already held.
    type(f, "SitePort", QStringLiteral("123456"));
    EXPECT_EQ(edit(f, "SitePort")->text(), QStringLiteral("21"));
    type(f, "SitePort", QStringLiteral("2121"));
    type(f, "RemotePath", QStringLiteral("/pub"));
    qobject_cast<QPlainTextEdit *>(f.control("SiteMemo"))->setPlainText(QStringLiteral("备注"));

    const TSiteInfo &r = *site->record;
    EXPECT_EQ(r.ServerName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r.Port, QStringLiteral("2121"));
    EXPECT_EQ(r.RemotePath, QStringLiteral("/pub"));
    EXPECT_EQ(r.Memo, QStringLiteral("备注"));
    // The password is protected under this user's key, never sealed with
    // the computer's identity, which every user can read.
    EXPECT_TRUE(PasswordVault::IsProtected(r.Password)) << r.Password.toStdString();
    // The vault's output is not a plain seal under the book key, so unsealing it with that key
    // yields an empty text.
    EXPECT_TRUE(UnsealOrEmpty(r.Password, SiteBookKey()).isEmpty());
    EXPECT_EQ(VaultFor(dir.path()).Open(r.Password, PasswordUse::SiteBook), QStringLiteral("secret"));
    // The user name, unlike the password, is sealed with the book key.
    EXPECT_EQ(UnsealOrEmpty(r.UserName, SiteBookKey()), QStringLiteral("用户"));
    // Clearing a credential stores an empty field, not a sealed empty text.
    type(f, "SiteUserName", QString());
    EXPECT_TRUE(r.UserName.isEmpty());
    f.reject();

    // A second form on the same path reads the saved book. Selecting the site refills the fields
    // with the decoded values.
    TSiteForm again(path);
    TSiteNode *back = find(again, QStringLiteral("demo"));
    ASSERT_TRUE(back);
    again.selectNode(back);
    EXPECT_EQ(edit(again, "SitePassword")->text(), QStringLiteral("secret"));
    EXPECT_EQ(edit(again, "SitePort")->text(), QStringLiteral("2121"));
    // The group box title wraps the site name between " 【" and " 站点信息】 ".
    EXPECT_EQ(again.siteGroupBox()->title(), QStringLiteral(" 【demo 站点信息】 "));
}

TEST_F(SiteManager, ForeignSealedFieldShowsEmptyAndIsKept)
{
    // Builds a site whose password was sealed under another machine's identity and whose user name
    // cannot be read as hex.
    TSiteForm f(path);
    TSiteNode *site = f.AddSiteEntry(f.tree()->firstNode(), false, QStringLiteral("s"));
    site->record->ServerName = QStringLiteral("h");
    site->record->Password = SealString(QStringLiteral("pw"), QStringLiteral("ANOTHERMACHINE"));
    site->record->UserName = QStringLiteral("ZZ-not-hex");
    // A copy made before the fields are shown, so the test can prove that showing them wrote
    // nothing back.
    const TSiteInfo before = *site->record;
    // Selecting the root and then the site forces the fields to be reloaded from the record.
    f.selectNode(f.tree()->firstNode());
    f.selectNode(site);
    EXPECT_TRUE(edit(f, "SitePassword")->text().isEmpty());
    EXPECT_TRUE(edit(f, "SiteUserName")->text().isEmpty());
    EXPECT_EQ(*site->record, before);
}

// A book an older version wrote (passwords sealed with the computer's
// identity) is read as before; its passwords are protected afresh and the
// next save leaves none sealed the old way. A site without a stored
// password keeps exactly the record the file always had.
TEST_F(SiteManager, AnOlderBookIsReadAndItsPasswordsProtected)
{
    {
        // The tree is built and saved directly, bypassing the form, so both credentials end up
        // sealed with the book key.
        TSiteTree tree;
        TSiteNode *root = tree.insertNode(nullptr, -1, QStringLiteral("站点管理"), siGroupCollapsed,
                                          std::make_unique<TSiteInfo>());
        auto old = std::make_unique<TSiteInfo>();
        old->ServerName = QStringLiteral("10.0.0.5");
        old->UserName = SealString(QStringLiteral("alice"), SiteBookKey());
        old->Password = SealString(QStringLiteral("S3cretPw"), SiteBookKey());
        old->Port = QStringLiteral("21");
        tree.insertNode(root, -1, QStringLiteral("old"), siSite, std::move(old));
        auto anonymous = std::make_unique<TSiteInfo>();
        anonymous->ServerName = QStringLiteral("10.0.0.6");
        anonymous->Port = QStringLiteral("21");
        anonymous->AnonymityLogon = true;
        tree.insertNode(root, -1, QStringLiteral("pub"), siSite, std::move(anonymous));
        ASSERT_TRUE(SaveSiteBook(tree, path));
    }
    // The exact sealed password bytes, used to show they are in the file before opening and gone
    // after the save.
    const QByteArray legacySealed = SealString(QStringLiteral("S3cretPw"), SiteBookKey()).toLatin1();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.readAll().contains(legacySealed));
    }
    {
        TSiteForm f(path);
        TSiteNode *site = find(f, QStringLiteral("old"));
        ASSERT_TRUE(site);
        f.selectNode(site);
        EXPECT_EQ(edit(f, "SitePassword")->text(), QStringLiteral("S3cretPw"));
        EXPECT_EQ(edit(f, "SiteUserName")->text(), QStringLiteral("alice"));
        // Loading alone has already replaced the sealed password with a vault-protected one.
        EXPECT_TRUE(PasswordVault::IsProtected(site->record->Password));
        f.reject(); // saves
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_FALSE(saved.contains(legacySealed));
    // The re-protected password is saved with the "PW1:" prefix.
    EXPECT_TRUE(saved.contains("PW1:"));
    // The anonymous site's record, byte by byte as the file always had it.
    EXPECT_TRUE(saved.contains(QByteArray("\x09TSiteInfo\x07SiteID2\x0AServerName\x06\x08" "10.0.0.6"
                                          "\x04Port\x06\x02" "21\x0E" "AnonymityLogon\x09\x00\x00")));
    TSiteForm again(path);
    TSiteNode *site = find(again, QStringLiteral("old"));
    ASSERT_TRUE(site);
    again.selectNode(site);
    EXPECT_EQ(edit(again, "SitePassword")->text(), QStringLiteral("S3cretPw"));
}

TEST_F(SiteManager, DeletingAskesAndKeepsOtherRecords)
{
    buildBook();
    TSiteForm f(path);
    TSiteNode *g = find(f, QStringLiteral("G"));
    f.selectNode(g->child(0));
    // With the hook answering "no", the deletion is asked about but nothing is removed.
    answer = false;
    f.DeleteSiteEntry();
    ASSERT_EQ(boxes.size(), 1);
    // The question names the selected site in the site form of the wording.
    EXPECT_EQ(boxes[0], QStringLiteral("   您是否确定要删除“s1”站点信息？"));
    EXPECT_EQ(g->childCount(), 2);
    answer = true;
    f.DeleteSiteEntry();
    EXPECT_EQ(g->childCount(), 1);
    // The remaining sibling still carries its record after the deletion.
    EXPECT_TRUE(g->child(0)->record);
    f.selectNode(g);
    f.DeleteSiteEntry();
    // Deleting a group uses the folder wording and removes the group's sites with it.
    EXPECT_EQ(boxes.last(), QStringLiteral("   您是否确定要删除“G”文件夹的所有站点？"));
    EXPECT_FALSE(find(f, QStringLiteral("s2")));
    f.reject();
    TSiteForm again(path);
    // After the deletions the book holds root, E and top, three nodes in all.
    EXPECT_EQ(again.tree()->nodeCount(), 3);
    for (TSiteNode *n : again.tree()->nodes())
        EXPECT_TRUE(n->record);

    // The root cannot be deleted.
    again.selectNode(again.tree()->firstNode());
    boxes.clear();
    again.DeleteSiteEntry();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(again.tree()->nodeCount(), 3);
}

TEST_F(SiteManager, ConnectMenuAndButtonFollowTheirRules)
{
    TSiteForm f(path);
    TSiteNode *site = f.AddSiteEntry(f.tree()->firstNode(), false, QStringLiteral("named"));
    f.treeView()->closePersistentEditor(f.treeView()->currentIndex());
    site->record->ServerName = QStringLiteral("127.0.0.1");
    site->record->UserName = SealString(QStringLiteral("demo"), SiteBookKey());
    site->record->Port = QStringLiteral("2121");
    // With the root selected, the connect menu item is disabled, the info panel is hidden, and the
    // title shows the root.
    f.selectNode(f.tree()->firstNode());
    EXPECT_FALSE(f.action("mmiConnectSite")->isEnabled());
    EXPECT_FALSE(f.infoPanel()->isVisibleTo(&f));
    EXPECT_EQ(f.siteGroupBox()->title(), QStringLiteral(" 【站点管理】 "));
    f.selectNode(site);
    EXPECT_TRUE(f.infoPanel()->isVisibleTo(&f));
    // The button needs a password, but the menu item is already enabled with server and user name
    // alone.
    EXPECT_FALSE(f.button("ConnectSite")->isEnabled()); // password empty
    EXPECT_TRUE(f.action("mmiConnectSite")->isEnabled());

    QList<ConnectRequest> spy;
    QObject::connect(&f, &TSiteForm::connectRequested, [&](const ConnectRequest &r) { spy.append(r); });
    // Fires inside the modal loop of OpenFromMenu. Double-clicking a site accepts the dialog and
    // emits the request.
    QTimer::singleShot(0, &f, [&] {
        const QModelIndex i = f.tree()->indexOf(site);
        emit f.treeView()->doubleClicked(i);
    });
    EXPECT_EQ(f.OpenFromMenu(), QDialog::Accepted);
    ASSERT_EQ(spy.size(), 1);
    const ConnectRequest request = spy[0];
    EXPECT_EQ(request.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(request.userName, QStringLiteral("demo"));
    EXPECT_TRUE(request.password.isEmpty());
    // The stored port text "2121" reaches the request as the integer 2121.
    EXPECT_EQ(request.port, 2121);
    EXPECT_FALSE(request.anonymous);
    EXPECT_TRUE(QFile::exists(path)); // closing saved the book

    // Anonymous with a server is enough for the button; Cancel emits nothing.
    f.selectNode(site);
    // Anonymous logon with a server is enough to enable the button, even with no password.
    qobject_cast<QCheckBox *>(f.control("AnonymityLogon"))->setChecked(true);
    EXPECT_TRUE(f.button("ConnectSite")->isEnabled());
    // Close rejects the dialog, so the request list keeps its single entry.
    QTimer::singleShot(0, &f, [&] { f.button("CloseSiteManage")->click(); });
    EXPECT_EQ(f.OpenFromMenu(), QDialog::Rejected);
    EXPECT_EQ(spy.size(), 1);
}

// 70000 once connected to port 4464: a port above the last one is refused
// with a message, and the window stays open for the correction.
TEST_F(SiteManager, PortAboveTheLastOneIsRefused)
{
    TSiteForm f(path);
    f.AddSiteEntry(f.tree()->firstNode(), false, QStringLiteral("named"));
    f.treeView()->closePersistentEditor(f.treeView()->currentIndex());
    type(f, "SiteServerName", QStringLiteral("127.0.0.1"));
    qobject_cast<QCheckBox *>(f.control("AnonymityLogon"))->setChecked(true);
    QList<ConnectRequest> spy;
    QObject::connect(&f, &TSiteForm::connectRequested, [&](const ConnectRequest &r) { spy.append(r); });

    type(f, "SitePort", QStringLiteral("70000"));
    // 70000 stays in the field. The refusal comes at connect time, not while typing.
    ASSERT_EQ(edit(f, "SitePort")->text(), QStringLiteral("70000"));
    QTimer::singleShot(0, &f, [&] {
        // The refused connect leaves the dialog open, so the second click, on Close, is what ends
        // the loop.
        f.button("ConnectSite")->click();
        f.button("CloseSiteManage")->click();
    });
    EXPECT_EQ(f.OpenFromMenu(), QDialog::Rejected);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_EQ(boxes, QList<QString> {QStringLiteral("   端口号不能大于 65535，请改正后再连接。")});

    type(f, "SitePort", QStringLiteral("65535"));
    // 65535, the highest port, connects without a message.
    QTimer::singleShot(0, &f, [&] { f.button("ConnectSite")->click(); });
    EXPECT_EQ(f.OpenFromMenu(), QDialog::Accepted);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0].port, 65535);
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(SiteManager, DropOntoASiteMovesIntoItsGroup)
{
    buildBook();
    TSiteForm f(path);
    // The window is shown at its real size so that visualRect returns real positions to aim at.
    f.resize(TSiteForm::ClientWidth, TSiteForm::ClientHeight);
    f.show();
    QTreeView *view = f.treeView();
    // The tree is expanded so that s1, inside G, has a visible rectangle.
    view->expandAll();
    QCoreApplication::processEvents();
    TSiteNode *g = find(f, QStringLiteral("G"));
    TSiteNode *top = find(f, QStringLiteral("top"));
    TSiteNode *s1 = find(f, QStringLiteral("s1"));
    f.selectNode(top);
    const QRect onText = view->visualRect(f.tree()->indexOf(s1));
    // A point 22 pixels into the row at mid height lands on s1's text. Dropping there moves top
    // into s1's group as its last child.
    EXPECT_TRUE(f.MoveSiteEntry(onText.topLeft() + QPoint(22, onText.height() / 2)));
    EXPECT_EQ(top->parent(), g);
    EXPECT_EQ(g->lastChild(), top);

    // On the indent left of an item: inserted before it.
    TSiteNode *e = find(f, QStringLiteral("E"));
    const QRect eRect = view->visualRect(f.tree()->indexOf(e));
    f.selectNode(top);
    // Three pixels left of E's rectangle is the indent area. There top is inserted just before E,
    // under E's parent.
    EXPECT_TRUE(f.MoveSiteEntry(QPoint(eRect.left() - 3, eRect.center().y())));
    EXPECT_EQ(top->parent(), e->parent());
    EXPECT_EQ(top->row() + 1, e->row());

    // A group cannot go into its own subtree; the root cannot be dragged.
    f.selectNode(g);
    const QRect own = view->visualRect(f.tree()->indexOf(g->child(0)));
    // Dropping G onto its own child is refused.
    EXPECT_FALSE(f.MoveSiteEntry(own.topLeft() + QPoint(22, own.height() / 2)));
    f.selectNode(f.tree()->firstNode());
    // With the root selected, any move is refused.
    EXPECT_FALSE(f.MoveSiteEntry(eRect.topLeft() + QPoint(22, eRect.height() / 2)));
    f.reject();
}

TEST_F(SiteManager, DamagedBookIsReportedKeptAndNotOverwritten)
{
    {
        QFile bad(path);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // Writes 38 bytes that the book reader cannot parse.
        bad.write("\xFF\x0A\x00TBSSKINSTROTETREEVIEW\x00\x30\x10\x40\x00\x00\x00TPF0\x15Tbs", 38);
    }
    TSiteForm f(path);
    ASSERT_EQ(boxes.size(), 1);
    // The single message carries the reader's error text and the path where the damaged file was
    // kept.
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Stream read error")));
    ASSERT_FALSE(f.loadResult().keptAs.isEmpty());
    EXPECT_TRUE(boxes[0].contains(f.loadResult().keptAs));
    // The kept copy has all 38 bytes of the original.
    EXPECT_EQ(QFileInfo(f.loadResult().keptAs).size(), 38);
    // The user can go on: a root group is there, and a save starts a new book.
    EXPECT_EQ(f.tree()->nodeCount(), 1);
    // Closing writes a fresh book at the original path, which loads again. The kept copy still has
    // its 38 bytes.
    f.reject();
    TSiteTree back;
    EXPECT_EQ(LoadSiteBook(back, path).status, SiteBookLoad::Loaded);
    EXPECT_EQ(QFileInfo(f.loadResult().keptAs).size(), 38);
}

TEST_F(SiteManager, TextsInBothLanguages)
{
    TSiteForm f(path);
    f.SetTexts();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("站点管理"));
    EXPECT_EQ(f.button("CloseSiteManage")->text(), QStringLiteral("关  闭"));
    EXPECT_EQ(f.action("mmiNewGroup")->text(), QStringLiteral("新建分组     "));
    EXPECT_EQ(f.control("SiteServerName")->toolTip(), QStringLiteral("登陆到FTP服务器的网络地址或IP"));
    // Switches to traditional texts. SetTexts must be called again for the open form to change.
    ui::SetUseSimplified(false);
    f.SetTexts();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("站點管理"));
    EXPECT_EQ(f.button("CloseSiteManage")->text(), QStringLiteral("關  閉"));
    EXPECT_EQ(f.action("mmiNewGroup")->text(), QStringLiteral("新建分組"));
    EXPECT_EQ(f.control("SitePortLabel")->property("text").toString(), QStringLiteral("端口"));
    EXPECT_EQ(f.siteGroupBox()->title(), QStringLiteral(" 【站點管理】 "));
    // Restores simplified texts so later tests see the wording they expect.
    ui::SetUseSimplified(true);
}

// Renaming the selected site in the tree changes the frame's title at once.
TEST_F(SiteManager, TheFramesTitleFollowsARename)
{
    buildBook();
    TSiteForm f(path);
    TSiteNode *site = find(f, QStringLiteral("top"));
    ASSERT_TRUE(site);
    f.selectNode(site);
    auto *frame = f.findChild<QGroupBox *>();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->title().contains(QStringLiteral("top"))) << frame->title().toStdString();
    // The rename goes through the model's setData, as the tree editor does, with no new selection.
    ASSERT_TRUE(f.tree()->setData(f.tree()->indexOf(site), QStringLiteral("新名字"), Qt::EditRole));
    EXPECT_TRUE(frame->title().contains(QStringLiteral("新名字"))) << frame->title().toStdString();
    EXPECT_FALSE(frame->title().contains(QStringLiteral("top")));
    f.reject();
}
