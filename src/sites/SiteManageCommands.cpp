// TSiteForm: selection, fields and the commands on the tree.
#include "sites/SiteManage.h"

#include "sites/LocalFolderChooser.h"
#include "sites/PasswordVault.h"
#include "sites/Seal.h"
#include "sites/SiteTreeView.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace sites {

TSiteNode *TSiteForm::selectedNode() const
{
    // Maps the view's current index back to its node, so this yields null when nothing is current.
    return tree_->nodeAt(view_->currentIndex());
}

// Makes the node current and visible, then fills the title, fields and command states from it.
void TSiteForm::selectNode(TSiteNode *node)
{
    const QModelIndex index = tree_->indexOf(node);
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
    onCurrentChanged(node);
}

TSiteInfo *TSiteForm::currentRecord() const
{
    TSiteNode *n = selectedNode();
    return n ? n->record.get() : nullptr;
}

// Command states are refreshed first so that a null or record-less node still disables delete,
// rename and connect; the second call runs after the fields are filled because the connect states
// read the server, user, password and port fields.
void TSiteForm::onCurrentChanged(TSiteNode *node)
{
    updateCommandStates();
    if (!node || !node->record)
        return;
    showNodeTitle(node);
    fillFields(*node->record);
    fillOptions(*node);
    infoPanel_->setVisible(node->isSite());
    updateCommandStates();
}

// A site's title carries its own name between the brackets; every group shows the same fixed
// caption.
void TSiteForm::showNodeTitle(const TSiteNode *node)
{
    if (!node || !node->record)
        return;
    if (node->isSite())
        groupBox_->setTitle(QStringLiteral(" 【") + node->text + ui::pick(" 站点信息】 ", " 站點信息】 "));
    else
        groupBox_->setTitle(ui::pick(" 【站点管理】 ", " 【站點管理】 "));
}

void TSiteForm::fillFields(const TSiteInfo &record)
{
    // While filling_ is set, storeSealed and storeOptions return at once, so putting the record's
    // values into the fields does not write them back.
    filling_ = true;
    server_->setText(record.ServerName);
    // A field sealed on another computer, or damaged, shows as empty and
    // stays stored as it is until the user types a new one.
    user_->setText(UnsealOrEmpty(record.UserName, key_));
    password_->setText(OpenSiteBookPassword(record.Password, vault(), key_));
    anonymous_->setChecked(record.AnonymityLogon);
    port_->setText(record.Port);
    remotePath_->setText(record.RemotePath);
    localPath_->setText(record.LocalPath);
    memo_->setPlainText(record.Memo);
    filling_ = false;
}

void TSiteForm::fillOptions(const TSiteNode &node)
{
    const SiteOptions &options = node.options;
    filling_ = true;
    // A site whose encryption is not known shows the box's last item; otherwise the item index is
    // the TlsMode value itself.
    tlsMode_->setCurrentIndex(node.tlsKnown ? int(options.tls) : UnknownTlsItem);
    charset_->setCurrentIndex(int(options.charset));
    passiveRule_->setChecked(options.passiveAddressRule);
    filling_ = false;
}

// Groups keep no options, so only a selected site is written. Example: choosing item 3 marks the
// site unknown and stores TlsMode::Off; choosing item 1 stores TlsMode(1) as known.
void TSiteForm::storeOptions()
{
    TSiteNode *n = selectedNode();
    if (!n || !n->isSite() || filling_)
        return;
    n->tlsKnown = tlsMode_->currentIndex() != UnknownTlsItem;
    n->options.tls = n->tlsKnown ? TlsMode(tlsMode_->currentIndex()) : TlsMode::Off;
    n->options.charset = NameCharset(charset_->currentIndex());
    n->options.passiveAddressRule = passiveRule_->isChecked();
}

// Returns true without asking for null nodes, groups and sites whose encryption is known. Only a
// yes makes the site known-plain.
bool TSiteForm::confirmUnknownTls(TSiteNode *node)
{
    if (!node || !node->isSite() || node->tlsKnown)
        return true;
    const QString question =
        ui::pick("   站点“%1”的加密设置无法读取（SiteOptions.json 缺失或损坏），不知道它是否要求 TLS。\n"
                 "   是否以不加密的方式连接？用户名和密码将以明文发送。\n"
                 "   选择“否”则不连接，可先在“加密”中选择 TLS 方式。",
                 "   站點“%1”的加密設置無法讀取（SiteOptions.json 缺失或損壞），不知道它是否要求 TLS。\n"
                 "   是否以不加密的方式連接？用戶名和密碼將以明文發送。\n"
                 "   選擇“否”則不連接，可先在“加密”中選擇 TLS 方式。");
    if (!ui::Confirm(this, question.arg(node->text))) {
        // On no, focus moves to the encryption box so the user can pick a TLS mode before
        // connecting again.
        tlsMode_->setFocus();
        return false;
    }
    // The answer is kept: saved with the book, not asked again.
    node->tlsKnown = true;
    node->options.tls = TlsMode::Off;
    // Refills the box so it shows plain instead of the unknown item.
    fillOptions(*node);
    return true;
}

// Writes one field back into the selected record in its stored form. The password goes through the
// vault; other fields are sealed with key_, except empty text, which is stored as an empty string
// rather than sealed.
void TSiteForm::storeSealed(QLineEdit *field, QString TSiteInfo::*member)
{
    TSiteInfo *r = currentRecord();
    if (!r || filling_)
        return;
    const QString text = field->text();
    if (member == &TSiteInfo::Password)
        r->Password = vault().Protect(text, PasswordUse::SiteBook); // never sealed the old, weak way
    else
        r->*member = text.isEmpty() ? QString() : SealString(text, key_);
    // The connect button depends on these fields, so it is re-checked after every store.
    updateConnectButton();
}

void TSiteForm::updateCommandStates()
{
    TSiteNode *n = selectedNode();
    // The root has no parent, so it can never be deleted or renamed.
    const bool hasParent = n && n->parent();
    action(QStringLiteral("mmiDeleteSite"))->setEnabled(hasParent);
    button(QStringLiteral("DeleteSite"))->setEnabled(hasParent);
    action(QStringLiteral("mmiRenameSite"))->setEnabled(hasParent);
    button(QStringLiteral("RenameSite"))->setEnabled(hasParent);
    const bool site = n && n->record && n->isSite();
    action(QStringLiteral("mmiConnectSite"))->setEnabled(site && !server_->text().isEmpty());
    updateConnectButton();
}

// A site with a server can connect anonymously; otherwise user, password and port must all be
// non-empty. Example: server and user filled, password empty, anonymous unchecked: the button
// stays disabled.
void TSiteForm::updateConnectButton()
{
    TSiteNode *n = selectedNode();
    bool enabled = false;
    if (n && n->record && n->isSite() && !server_->text().isEmpty()) {
        enabled = anonymous_->isChecked()
                  || (!user_->text().isEmpty() && !password_->text().isEmpty() && !port_->text().isEmpty());
    }
    button(QStringLiteral("ConnectSite"))->setEnabled(enabled);
}

// Each popup item takes the enabled state of the menu item paired with it, so the popup never
// offers a command the menu refuses.
void TSiteForm::copyStatesToPopup()
{
    const char *pairs[][2] = {{"popConnectSite", "mmiConnectSite"}, {"popNewGroup", "mmiNewGroup"},
                              {"popNewSite", "mmiNewSite"}, {"popDeleteSite", "mmiDeleteSite"},
                              {"popReNameSite", "mmiRenameSite"}};
    for (const auto &p : pairs)
        action(QLatin1String(p[0]))->setEnabled(action(QLatin1String(p[1]))->isEnabled());
}

void TSiteForm::connectChosen()
{
    // The port is checked before the encryption question so a bad port is reported without asking
    // anything; accept() runs only after both pass.
    if (portTooLarge(port_->text())) {
        ui::ShowError(this, PortTooLargeText());
        port_->setFocus();
        return;
    }
    if (!confirmUnknownTls(selectedNode()))
        return;
    accept();
}

// Triggers the connect menu item only when its rules allow it, so the same checks apply as for the
// menu.
void TSiteForm::runConnectItem()
{
    QAction *item = action(QStringLiteral("mmiConnectSite"));
    if (item->isEnabled())
        item->trigger();
}

ConnectRequest TSiteForm::connectRequest() const
{
    ConnectRequest r;
    r.anonymous = anonymous_->isChecked();
    r.server = server_->text();
    r.remoteFolder = remotePath_->text();
    r.localFolder = localPath_->text();
    // The port is converted with portFromText; the other fields are taken as typed.
    r.port = portFromText(port_->text());
    r.password = password_->text();
    r.userName = user_->text();
    // Encryption not known (never asked, see connectChosen) fails closed.
    r.options.tls = tlsMode_->currentIndex() == UnknownTlsItem ? TlsMode::Explicit : TlsMode(tlsMode_->currentIndex());
    r.options.charset = NameCharset(charset_->currentIndex());
    r.options.passiveAddressRule = passiveRule_->isChecked();
    return r;
}

void TSiteForm::browseLocalPath()
{
    const QString chosen = LocalFolderChooser::choose(this, localPath_->text());
    if (!chosen.isEmpty())
        localPath_->setText(chosen);
}

// Returns null for an empty name or a tree with no nodes; with nothing selected the tree's first
// node is used.
TSiteNode *TSiteForm::AddSiteEntry(TSiteNode *selected, bool group, const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    if (!selected)
        selected = tree_->firstNode();
    if (!selected)
        return nullptr;
    auto record = std::make_unique<TSiteInfo>();
    TSiteNode *added = nullptr;
    if (group) {
        // The root group counts as having children even while it is empty.
        const bool hasChildren = selected->childCount() > 0 || tree_->isRootNode(selected);
        // Example: a new group with a site selected goes into that site's parent; with a non-empty
        // group or the root selected, it goes inside it.
        TSiteNode *parent = hasChildren ? selected : selected->parent();
        added = tree_->insertNode(parent, -1, text, siGroupCollapsed, std::move(record));
        if (parent)
            view_->expandRecursively(tree_->indexOf(parent));
    } else {
        record->Port = QString::fromLatin1(DefaultSitePort);
        // A new site goes beside a selected site, or inside a selected group.
        TSiteNode *parent = selected->isSite() ? selected->parent() : selected;
        added = tree_->insertNode(parent, -1, text, siSite, std::move(record));
    }
    // The tree is sorted and its records renamed before the new node is selected, so the selection
    // and the opened name editor point at its sorted place.
    tree_->sort();
    tree_->renameRecords();
    QCoreApplication::processEvents();
    selectNode(added);
    view_->edit(tree_->indexOf(added));
    return added;
}

// The root cannot be deleted. For a group the question warns that all its sites go with it.
void TSiteForm::DeleteSiteEntry()
{
    TSiteNode *n = selectedNode();
    if (!n || !n->parent())
        return;
    const QString question = n->isSite()
                                 ? ui::pick("   您是否确定要删除“%1”站点信息？", "   您是否確定要刪除“%1”站點信息？")
                                 : ui::pick("   您是否确定要删除“%1”文件夹的所有站点？",
                                            "   您是否確定要刪除“%1”文件夾的所有站點？");
    if (!ui::Confirm(this, question.arg(n->text)))
        return;
    tree_->removeNode(n);
    // After removal the fields follow whatever node the view now has as current.
    onCurrentChanged(selectedNode());
}

bool TSiteForm::MoveSiteEntry(const QPoint &pos)
{
    // The dragged node is the current selection; the root cannot be moved.
    TSiteNode *dragged = selectedNode();
    TSiteNode *target = tree_->nodeAt(view_->indexAt(pos));
    if (!target || !dragged || !dragged->parent())
        return false;
    const SiteTreeView::Hit hit = view_->hitTest(pos);
    // Dropping onto a site acts on the group that holds it, unless that site has no parent.
    if (target->isSite() && target->parent())
        target = target->parent();
    TSiteNode *newParent = nullptr;
    int position = -1;
    // Item puts the node inside the target; Beyond appends it in the target's parent; Indent
    // inserts it at the target's row in that parent.
    switch (hit) {
    case SiteTreeView::Hit::Item:
        newParent = target;
        break;
    case SiteTreeView::Hit::Beyond:
        newParent = target->parent();
        break;
    case SiteTreeView::Hit::Indent:
        newParent = target->parent();
        position = target->row();
        // The first node of the tree stays first.
        if (!newParent && position == 0)
            return false;
        break;
    case SiteTreeView::Hit::Nowhere:
        return false;
    }
    // Refused when the new parent is the dragged node itself or lies below it, which would make
    // the node its own ancestor.
    if (newParent == dragged || dragged->isAncestorOf(newParent))
        return false;
    if (!tree_->moveNode(dragged, newParent, position))
        return false;
    if (newParent)
        view_->expand(tree_->indexOf(newParent));
    selectNode(dragged);
    return true;
}

} // namespace sites
