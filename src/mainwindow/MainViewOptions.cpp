// View options, the window menu, the language switch and the skins.
#include "mainwindow/Main.h"

#include "mainwindow/LocalFileModel.h"
#include "mainwindow/MainCaptions.h"
#include "sites/ConfigKeys.h"
#include "queue/QueueModel.h"
#include "ui/FileListView.h"
#include "ui/Language.h"
#include "ui/Skins.h"
#include "ui/ToolkitStrings.h"
#include "views/FtpListView.h"
#include "views/FtpMsg.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace mainwindow {
namespace {

// The remote list's sort in [Load]: the key as its column kind (0 name,
// 1 size, 2 type, 3 date, 4 attributes, 5 description, 6 owner, 7 group)
// and the direction.
const QString RemoteSortTypeKey = QStringLiteral("RemoteSortType");
const QString RemoteSortAscendingKey = QStringLiteral("RemoteSortAscending");

// Menu action names for the four sort keys, indexed by the list's sort type 0 to 3. Kinds 4 to 7
// have no menu item, so check the range before indexing.
const char *const SortKeyItems[] = {"RemoteFileSortName", "RemoteFileSortSize", "RemoteFileSortType",
                                    "RemoteFileSortDate"};

} // namespace

// Sets each menu caption and tool button hint from the caption tables in the chosen script,
// skipping table rows whose action or button does not exist. It then passes the choice on to the
// queue model, the two status bar buttons and the encryption panel.
void TMainForm::applyTexts(bool simplified)
{
    for (const CaptionRow &row : menuCaptionTable())
        if (QAction *a = action(QLatin1String(row.item)))
            a->setText(row.text(simplified));
    for (const CaptionRow &row : toolHintTable())
        if (QToolButton *b = toolButton(QLatin1String(row.item)))
            b->setToolTip(row.text(simplified));
    queueModel_->setSimplified(simplified);
    auto pick = [simplified](const char *s, const char *t) { return QString::fromUtf8(simplified ? s : t); };
    failuresButton_->setText(pick("查看失败项目", "查看失敗項目"));
    reconnectButton_->setText(pick("重新连接", "重新連接"));
    updateEncryptionPanel();
}

void TMainForm::ApplySimplifiedTexts()
{
    applyTexts(true);
}

void TMainForm::ApplyTraditionalTexts()
{
    applyTexts(false);
}

views::TMFtpListModel *TMainForm::remoteModel() const
{
    return remoteList_->listModel();
}

void TMainForm::updateRemoteHeaders()
{
    // Simplified maps to views::China and traditional to views::ChinaGB, matching the messenger's
    // MLChina and MLChinaGB in SetLanguage.
    remoteList_->SetLanguage(useSimplified_ ? views::China : views::ChinaGB);
}

// Stores the choice and switches the toolkit strings before applyTexts runs; the local model, the
// log and the two menu check marks follow after.
void TMainForm::SetLanguage(bool simplified)
{
    useSimplified_ = simplified;
    ui::SetUseSimplified(simplified);
    ui::SetToolkitStrings(simplified ? ui::StringTable::SimpleChina : ui::StringTable::MuiltChina);
    applyTexts(simplified);
    localModel_->languageChanged();
    messenger_->setLanguage(simplified ? views::MLChina : views::MLChinaGB);
    action(QStringLiteral("mmiSimpleLanguage"))->setChecked(simplified);
    action(QStringLiteral("mmiMuiltLanguage"))->setChecked(!simplified);
    // Before the window has first been shown, the list is not cleared and the setting is not
    // written back.
    if (shownOnce_ || isVisible()) {
        // The menu switch: the remote list's captions follow with its next
        // listing.
        emptyRemoteListUnlessConnected();
        config_.WriteBool(config::SectionLoad, config::SimpleLanguage, simplified);
    }
    // A welcome text on show switches language with everything else.
    const QString shown = statusPanel_->text();
    // Only a status text equal to the welcome text in either script is replaced; any other message
    // stays.
    if (shown == welcomeText(true) || shown == welcomeText(false))
        statusPanel_->setText(welcomeText(simplified));
    updateRemoteHeaders();
}

// Face 1 or 2 is stored, checked in the menu and, once the window has been shown, saved. Any other
// value applies face 1 but leaves face_, the check marks and the stored setting unchanged. In
// every case the pane layout is applied again after the skin.
void TMainForm::SetSkin(int face)
{
    if (face != 1 && face != 2) {
        // An unknown value keeps the design skin and its marks.
        ui::ApplySkin(ui::skinFor(narrowScreen(), 1));
        applyPaneLayout();
        return;
    }
    face_ = face;
    ui::ApplySkin(ui::skinFor(narrowScreen(), face));
    action(QStringLiteral("mmiFace1"))->setChecked(face == 1);
    action(QStringLiteral("mmiFace2"))->setChecked(face == 2);
    if (shownOnce_ || isVisible())
        config_.WriteInteger(config::SectionLoad, config::Face, face);
    applyPaneLayout();
}

void TMainForm::setLocalViewStyle(int style)
{
    // The style is read back from the list rather than taken from the argument, so the line widget
    // and the check marks follow the style the list actually holds. The line shows in every style
    // except report.
    localList_->setViewStyle(style);
    localLine_->setVisible(localList_->viewStyle() != ui::vsReport);
    syncViewChecks();
}

void TMainForm::setRemoteViewStyle(int style)
{
    remoteList_->setViewStyle(style);
    remoteLine_->setVisible(remoteList_->viewStyle() != ui::vsReport);
    syncViewChecks();
}

void TMainForm::applyRemoteColumns()
{
    // The menu's column tags are the list's column kinds.
    views::TFtpFileInfos shown = 0;
    // Each enabled column sets its bit: with columns 0, 1 and 3 enabled, the mask is 1 + 2 + 8 =
    // 11.
    for (int c = 0; c < RemoteColumnCount; ++c)
        if (remoteColumns_[c])
            shown |= 1u << c;
    remoteList_->SetViewColumns(shown);
    // Index 0 is the name column, which has no menu item, so the check loop starts at 1. This
    // array needs an entry for every column below RemoteColumnCount.
    const char *items[] = {nullptr, "RemoteFileShowColumnsSize", "RemoteFileShowColumnsType",
                           "RemoteFileShowColumnsDate", "RemoteFileShowColumnsProperty",
                           "RemoteFileShowColumnsDescription", "RemoteFileShowColumnsOwner"};
    for (int c = 1; c < RemoteColumnCount; ++c)
        action(QLatin1String(items[c]))->setChecked(remoteColumns_[c]);
}

void TMainForm::toggleRemoteColumn(int tag)
{
    // Tag 0, the name column, and tags out of range change nothing.
    if (tag < 1 || tag >= RemoteColumnCount)
        return;
    if (remoteList_->viewStyle() != ui::vsReport) {
        applyRemoteColumns(); // undo the check mark the click toggled
        return;
    }
    remoteColumns_[tag] = !remoteColumns_[tag];
    applyRemoteColumns();
    // With no connection the list is emptied after a column change; a connected list keeps its
    // entries.
    emptyRemoteListUnlessConnected();
}

void TMainForm::setRemoteSortKey(int tag)
{
    // The current direction is kept. A tag above 3 sorts nothing and only resets the menu's
    // checks.
    if (tag >= 0 && tag <= 3)
        remoteList_->SortBy(views::TMFtpSortBase(tag), remoteList_->Ascending());
    syncRemoteSortChecks(); // also undoes a click that unchecked the checked item
}

void TMainForm::setRemoteSortDescending(bool descending)
{
    remoteList_->SortBy(remoteList_->SortType(), !descending);
    syncRemoteSortChecks();
}

// For keys 4 to 7 all four key items are unchecked. The item for the current direction is checked
// in every case.
void TMainForm::syncRemoteSortChecks()
{
    const int key = remoteList_->SortType();
    if (key >= 0 && key <= 3) {
        action(QLatin1String(SortKeyItems[key]))->setChecked(true);
    } else {
        for (const char *item : SortKeyItems)
            action(QLatin1String(item))->setChecked(false);
    }
    action(remoteList_->Ascending() ? QStringLiteral("RemoteFileSortUp") : QStringLiteral("RemoteFileSortDown"))
        ->setChecked(true);
}

// The handler is connected before the stored sort is restored. restoringRemoteSort_ lets the
// signal from that restore update the checks without writing the same values back to the
// configuration.
void TMainForm::connectRemoteSort()
{
    // A header click may sort by a column the menu has no item for: then
    // none of the key items is checked.
    if (QActionGroup *keys = action(QLatin1String(SortKeyItems[0]))->actionGroup())
        keys->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(remoteList_, &views::TMFtpListView::sortChanged, this, [this](views::TMFtpSortBase type, bool ascending) {
        syncRemoteSortChecks();
        if (restoringRemoteSort_)
            return;
        config_.WriteInteger(config::SectionLoad, RemoteSortTypeKey, int(type));
        config_.WriteBool(config::SectionLoad, RemoteSortAscendingKey, ascending);
    });
    int type = config_.ReadInteger(config::SectionLoad, RemoteSortTypeKey, views::stName);
    // A stored type outside stName to stGroup falls back to sorting by name.
    if (type < views::stName || type > views::stGroup)
        type = views::stName;
    restoringRemoteSort_ = true;
    remoteList_->SortBy(views::TMFtpSortBase(type), config_.ReadBool(config::SectionLoad, RemoteSortAscendingKey, true));
    restoringRemoteSort_ = false;
    syncRemoteSortChecks();
}

void TMainForm::emptyRemoteListUnlessConnected()
{
    if (!engineConnected())
        remoteList_->Clear();
}

void TMainForm::syncViewChecks()
{
    // The index into this array is compared with each list's view style, so its order must match
    // the style values. Both the menu and the tool button variant of each item are set.
    const char *styles[] = {"Icon", "SmallIcon", "List", "Report"};
    const int local = localList_->viewStyle();
    const int remote = remoteList_->viewStyle();
    for (int s = 0; s < 4; ++s) {
        for (const char *prefix : {"LocalFileView", "LocalFileToolView"})
            action(QLatin1String(prefix) + QLatin1String(styles[s]))->setChecked(s == local);
        for (const char *prefix : {"RemoteFileView", "RemoteFileToolView"})
            action(QLatin1String(prefix) + QLatin1String(styles[s]))->setChecked(s == remote);
    }
    for (const char *name : {"LocalFileShowAllFile", "LocalFileToolShowAllFile"})
        action(QLatin1String(name))->setChecked(showLocalHidden_);
    syncRemoteSortChecks();
}

void TMainForm::toggleLogWindow()
{
    // Triggering the menu action, rather than showing the panel directly, runs whatever the action
    // is connected to, just as a menu click does.
    action(QStringLiteral("mmiLogWindow"))->trigger();
}

void TMainForm::toggleQueueWindow()
{
    action(QStringLiteral("mmiQueueWindow"))->trigger();
}

void TMainForm::toggleStatusWindow()
{
    action(QStringLiteral("mmiStatusWindow"))->trigger();
}

void TMainForm::showLogWindow(bool shown)
{
    // The height is saved only when a shown panel is hidden, so hiding an already hidden panel
    // keeps the earlier height.
    if (!shown && !logPanel_->isHidden())
        lastMessageHeight_ = messagePanelHeight();
    logPanel_->setVisible(shown);
}

void TMainForm::showQueueWindow(bool shown)
{
    if (!shown && !queuePanel_->isHidden())
        lastQueueHeight_ = queuePanelHeight();
    queuePanel_->setVisible(shown);
}

void TMainForm::showStatusWindow(bool shown)
{
    // The status bar is the last item of the remote pane's column, so it
    // always comes back below the queue panel.
    statusBar_->setVisible(shown);
}

void TMainForm::setLogPopupStates()
{
    // Copying the selection needs selected lines; copying all and clearing need at least one line
    // in the log.
    action(QStringLiteral("LogCopySelect"))->setEnabled(messenger_->hasSelectedLines());
    action(QStringLiteral("LogCopyAll"))->setEnabled(messenger_->count() > 0);
    action(QStringLiteral("LogClear"))->setEnabled(messenger_->count() > 0);
}

} // namespace mainwindow
