// TMainForm: the command table. Each row names a command's menu items,
// pop-up items and tool buttons, its handler, and the rule that enables it;
// TimerEx1 walks the table every 380 ms, and the queue's pop-up menu applies
// the same rules when it opens. A command whose work is not part of the
// program yet is listed as not built and stays disabled, so nothing the user
// can click is silent.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "mainwindow/LocalFileModel.h"
#include "platform/Drive.h"
#include "queue/QueueModel.h"
#include "ui/FileListView.h"
#include "views/FtpListView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <initializer_list>
#include <vector>

namespace mainwindow {
namespace {

// What one tick looks at.
struct CommandInputs
{
    // Set from LocalPaneFolder() being non-empty. While it is false, localReadOnly stays false and
    // the clipboard is never asked.
    bool localShown = false;
    bool localReadOnly = false;
    // Counts distinct selected rows of the local pane's current view, not selected cells; see
    // selectedRowCount.
    int localSelected = 0;
    // The sum of remoteFolders and remoteFiles. Rules that need only "something selected" read
    // this, while Execute needs the two counts apart.
    int remoteSelected = 0;
    int remoteFolders = 0;
    int remoteFiles = 0;
    // connecting and connected are read from the engine separately; the disconnect rule enables on
    // either one, and the reconnect rule on connected only.
    bool connecting = false;
    bool connected = false;
    // busy is the engine's own flag and mode is the window's operation state; ready() and idle()
    // require both to be clear.
    bool busy = false;
    OperationMode mode = omIdle;
    int queueCount = 0;
    // True when selectedQueueRow() is not negative, so -1 means no queue row is selected.
    bool queueSelected = false;
    bool clipboardFiles = false;

    // Example: connected=true, busy=false, mode=omIdle gives true. A running transfer (mode not
    // omIdle) or a busy engine gives false even while connected.
    bool ready() const { return connected && !busy && mode == omIdle; }
    // Like ready(), but with no connection needed. The queue editing, load, save, update and help
    // rows use it, so they work offline but not during a transfer.
    bool idle() const { return !busy && mode == omIdle; }
};

using Rule = std::function<bool(const CommandInputs &)>;
using Handler = void (TMainForm::*)();

// Decides who connects a row's handler and whether its rule is consulted at all.
enum class Wiring {
    Table,     // the table connects the handler
    Elsewhere, // connected where the control is built (views, languages, ...)
    NotBuilt,  // not built yet: always disabled (a handler named here is not connected)
};

// One row per command. names lists every menu action, pop-up action and tool button that stands
// for the command, so one rule enables or disables all of them together.
struct CommandRow
{
    std::vector<const char *> names;
    Wiring wiring;
    // Read only for Table rows; every Elsewhere row carries nullptr here.
    Handler handler;
    Rule rule; // empty: always enabled
};

// Shared by Transfer All and Transfer Selected. It is the same test as ready() plus at least one
// queued item; for example, a connected, idle window with queueCount 0 leaves both disabled.
bool transferAllRule(const CommandInputs &in)
{
    return in.connected && in.mode == omIdle && !in.busy && in.queueCount > 0;
}

// A function-local static, built on the first call and shared afterwards. C++ guarantees its
// initialization runs once, so every caller sees the same rows in the same order.
const std::vector<CommandRow> &commandTable()
{
    using W = Wiring;
    static const std::vector<CommandRow> table = {
        // Sites and connections.
        {{"mmiSiteManage"}, W::Elsewhere, nullptr, {}},
        {{"mmiConnect", "RemoteFileToolConnect"}, W::Elsewhere, nullptr, {}},
        {{"mmiReConnect", "RemoteFileToolReConnect"}, W::Elsewhere, nullptr,
         [](const CommandInputs &in) { return in.connected; }},
        {{"mmiDisConnect", "RemoteFileToolDisConnect"}, W::Elsewhere, nullptr,
         [](const CommandInputs &in) { return in.connecting || in.connected; }},
        {{"mmiPastURL"}, W::Elsewhere, nullptr, {}},
        {{"mmiCopyURL"}, W::Elsewhere, nullptr, [](const CommandInputs &in) { return in.ready(); }},
        {{"mmiExit"}, W::Elsewhere, nullptr, {}},
        {{"mmiMinToTray"}, W::Elsewhere, nullptr, {}},

        // Transfers.
        {{"mmiLocalFileUpLoad", "LocalFileUpLoad", "LocalFileToolUpload"}, W::Table, &TMainForm::LocalFileUpLoadClick,
         [](const CommandInputs &in) { return in.ready() && in.localShown && in.localSelected > 0; }},
        {{"mmiLocalFileAddQueue", "LocalFileAddQueue"}, W::Table, &TMainForm::LocalFileAddQueueClick,
         [](const CommandInputs &in) { return in.ready() && in.localShown && in.localSelected > 0; }},
        {{"mmiRemoteFileDownLoad", "RemoteFileDownLoad", "RemoteFileToolDownLoad"}, W::Table,
         &TMainForm::RemoteFileDownLoadClick,
         [](const CommandInputs &in) {
             // Download needs a remote selection and a local folder that can receive files: one
             // that is shown and not on a read-only drive.
             return in.ready() && in.remoteSelected > 0 && in.localShown && !in.localReadOnly;
         }},
        {{"mmiRemoteFileAddQueue", "RemoteFileAddQueue"}, W::Table, &TMainForm::RemoteFileAddQueueClick,
         [](const CommandInputs &in) {
             // Identical to the download rule above.
             return in.ready() && in.remoteSelected > 0 && in.localShown && !in.localReadOnly;
         }},
        {{"RemoteFileToolStop"}, W::Table, &TMainForm::RemoteFileToolStopClick,
         [](const CommandInputs &in) { return in.connected && (in.busy || in.mode != omIdle); }},

        // The queue.
        {{"mmiTransferAllQueue", "popTransferAllQueue"}, W::Table, &TMainForm::popTransferAllQueueClick,
         transferAllRule},
        {{"mmiTransferSelectQueue", "popTransferSelectQueue"}, W::Table, &TMainForm::popTransferSelectQueueClick,
         [](const CommandInputs &in) { return transferAllRule(in) && in.queueSelected; }},
        {{"mmiModifySelectQueue", "popModifySelectQueue"}, W::Table, &TMainForm::popModifySelectQueueClick,
         [](const CommandInputs &in) { return in.idle() && in.queueSelected; }},
        {{"mmiDeleteSelectQueue", "popDeleteSelectQueue"}, W::Table, &TMainForm::popDeleteSelectQueueClick,
         [](const CommandInputs &in) { return in.idle() && in.queueSelected; }},
        {{"mmiDeleteAllQueue", "popClearAllQueue"}, W::Table, &TMainForm::popClearAllQueueClick,
         [](const CommandInputs &in) { return in.idle() && in.queueCount > 0; }},
        {{"mmiLoadQueue", "popLoadQueue"}, W::Table, &TMainForm::popLoadQueueClick,
         [](const CommandInputs &in) { return in.idle(); }},
        {{"mmiSaveQueue", "popSaveQueue"}, W::Table, &TMainForm::popSaveQueueClick,
         [](const CommandInputs &in) { return in.idle() && in.queueCount > 0; }},

        // Remote list.
        {{"mmiRemoteFileRefresh", "RemoteFileRefresh", "RemoteFileToolRefresh"}, W::Elsewhere, nullptr,
         [](const CommandInputs &in) { return in.ready(); }},
        {{"mmiRemoteFileSelectAll", "mmiRemoteFileNotSelect"}, W::Elsewhere, nullptr,
         [](const CommandInputs &in) { return in.ready(); }},
        {{"RemoteFileToolGoUp"}, W::Elsewhere, nullptr, {}},
        {{"RemoteFileView", "RemoteFileViewIcon", "RemoteFileViewSmallIcon", "RemoteFileViewList",
          "RemoteFileViewReport", "RemoteFileToolView", "RemoteFileToolViewIcon", "RemoteFileToolViewSmallIcon",
          "RemoteFileToolViewList", "RemoteFileToolViewReport", "RemoteFileToolLargeIcon", "RemoteFileToolSmallIcon",
          "RemoteFileToolListIcon", "RemoteFileToolReportIcon", "RemoteFileSort", "RemoteFileSortName",
          "RemoteFileSortSize", "RemoteFileSortType", "RemoteFileSortDate", "RemoteFileSortUp", "RemoteFileSortDown",
          "RemoteFileShowColumns", "RemoteFileShowColumnsSize", "RemoteFileShowColumnsType",
          "RemoteFileShowColumnsDate", "RemoteFileShowColumnsProperty", "RemoteFileShowColumnsDescription",
          "RemoteFileShowColumnsOwner"},
         W::Elsewhere, nullptr, {}},
        {{"mmiRemoteFileDelete", "RemoteFileDelete", "RemoteFileToolDelete"}, W::Table, &TMainForm::RemoteFileDeleteClick,
         [](const CommandInputs &in) { return in.ready() && in.remoteSelected > 0; }},
        {{"mmiRemoteFileReName", "RemoteFileReName", "RemoteFileToolReName"}, W::Table, &TMainForm::RemoteFileReNameClick,
         [](const CommandInputs &in) { return in.ready() && in.remoteSelected > 0; }},
        {{"mmiRemoteFileMove", "RemoteFileMove", "RemoteFileToolMove"}, W::Table, &TMainForm::RemoteFileMoveClick,
         [](const CommandInputs &in) { return in.ready() && in.remoteSelected > 0; }},
        {{"mmiRemoteFileProperty", "RemoteFileProperty"}, W::Table, &TMainForm::RemoteFilePropertyClick,
         [](const CommandInputs &in) { return in.ready() && in.remoteSelected > 0; }},
        {{"mmiRemoteFileExecute", "RemoteFileExecute"}, W::Table, &TMainForm::RemoteFileExecuteClick,
         [](const CommandInputs &in) {
             // Execute needs exactly one remote file and no folders. Selecting one file plus one
             // folder gives remoteFiles 1 and remoteFolders 1, so the item is disabled.
             return in.ready() && in.remoteFiles == 1 && in.remoteFolders == 0 && in.localShown && !in.localReadOnly;
         }},
        {{"mmiRemoteFileCreateDirectory", "RemoteFileCreateDirectory", "RemoteFileToolCreateDirectory"}, W::Table,
         &TMainForm::RemoteFileCreateDirectoryClick, [](const CommandInputs &in) { return in.ready(); }},
        {{"mmiRemoteFileViewDirectory", "RemoteFileViewDirectory", "RemoteFileToolViewDirectory"}, W::Table,
         &TMainForm::RemoteFileViewDirectoryClick, [](const CommandInputs &in) { return in.ready(); }},

        // Local pane.
        {{"mmiLocalFileRefresh", "LocalFileRefresh", "LocalFileToolRefresh", "LocalFileToolGoUp"}, W::Elsewhere,
         nullptr, {}},
        {{"mmiLocalFileSelectAll", "mmiLocalFileNotSelect", "LocalFileSelectAll", "LocalFileNotSelect"},
         W::Elsewhere, nullptr,
         [](const CommandInputs &in) { return in.localShown; }},
        {{"LocalFileView", "LocalFileViewIcon", "LocalFileViewSmallIcon", "LocalFileViewList", "LocalFileViewReport",
          "LocalFileToolView", "LocalFileToolViewIcon", "LocalFileToolViewSmallIcon", "LocalFileToolViewList",
          "LocalFileToolViewReport", "LocalFileToolLargeIcon", "LocalFileToolSmallIcon", "LocalFileToolListIcon",
          "LocalFileToolReportIcon", "LocalFileShowAllFile", "LocalFileToolShowAllFile", "LocalFileSort",
          "LocalFileSortUp", "LocalFileSortDown"},
         W::Elsewhere, nullptr, {}},
        {{"mmiLocalFileCut", "LocalFileCut", "LocalFileToolCut"}, W::Table, &TMainForm::LocalFileCutClick,
         [](const CommandInputs &in) { return in.localShown && in.localSelected > 0; }},
        {{"mmiLocalFileCopy", "LocalFileCopy", "LocalFileToolCopy"}, W::Table, &TMainForm::LocalFileCopyClick,
         [](const CommandInputs &in) { return in.localShown && in.localSelected > 0; }},
        {{"mmiLocalFilePast", "LocalFilePast", "LocalFileToolPast"}, W::Table, &TMainForm::LocalFilePastClick,
         [](const CommandInputs &in) { return in.localShown && !in.localReadOnly && in.clipboardFiles; }},
        {{"mmiLocalFileDelete", "LocalFileDelete", "LocalFileToolDelete"}, W::Table, &TMainForm::LocalFileDeleteClick,
         [](const CommandInputs &in) { return in.localShown && !in.localReadOnly && in.localSelected > 0; }},
        {{"mmiLocalFileReName", "LocalFileReName", "LocalFileToolReName"}, W::Table, &TMainForm::LocalFileReNameClick,
         [](const CommandInputs &in) { return in.localShown && !in.localReadOnly && in.localSelected > 0; }},
        {{"LocalFileExecute"}, W::Table, &TMainForm::LocalFileExecuteClick,
         [](const CommandInputs &in) { return in.localSelected == 1; }},
        {{"LocalFileProperty"}, W::Table, &TMainForm::LocalFilePropertyClick,
         [](const CommandInputs &in) { return in.localShown || in.localSelected > 0; }},
        {{"mmiLocalFileCreateDirectory", "LocalFileCreateDirectory", "LocalFileToolCreateDirectory"}, W::Table,
         &TMainForm::LocalFileCreateDirectoryClick,
         [](const CommandInputs &in) { return in.localShown && !in.localReadOnly; }},
        {{"mmiLocalFileViewDirectory", "LocalFileViewDirectory", "LocalFileToolViewDirectory"}, W::Table,
         &TMainForm::LocalFileViewDirectoryClick, {}},

        // Options, windows, log, help.
        {{"mmiSetup"}, W::Elsewhere, nullptr, {}},
        {{"mmiSimpleLanguage", "mmiMuiltLanguage", "mmiFace1", "mmiFace2"}, W::Elsewhere, nullptr, {}},
        {{"mmiLogWindow", "mmiQueueWindow", "mmiStatusWindow"}, W::Elsewhere, nullptr, {}},
        {{"LogCopySelect", "LogCopyAll", "LogClear"}, W::Elsewhere, nullptr, {}}, // enabled when the log opens its menu
        {{"mmiCheckUpdate"}, W::Table, &TMainForm::mmiCheckUpdateClick, [](const CommandInputs &in) { return in.idle(); }},
        {{"mmiUserHelp"}, W::Table, &TMainForm::mmiUserHelpClick, [](const CommandInputs &in) { return in.idle(); }},
        {{"mmiSupport"}, W::Table, &TMainForm::mmiSupportClick, [](const CommandInputs &in) { return in.idle(); }},
        {{"mmiAbout"}, W::Table, &TMainForm::mmiAboutClick, {}},
    };
    // Returned by reference, so callers iterate the rows without copying their std::function
    // rules.
    return table;
}

// The rows of the selection of a view, whatever its view style selects.
int selectedRowCount(QAbstractItemView *view)
{
    // A missing view or selection model counts as no selection, which leaves selection-based local
    // commands disabled.
    if (!view || !view->selectionModel())
        return 0;
    // selectedIndexes() returns one index per selected cell. In a report view with 4 columns and 2
    // selected rows, that is 8 indexes, which the set reduces to 2.
    QSet<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return int(rows.size());
}

} // namespace

// Connects each Table row's handler to every control it names. Call this once: a second call adds
// duplicate connections, so one click would run the handler twice.
void TMainForm::connectCommandTable()
{
    for (const CommandRow &row : commandTable()) {
        // Elsewhere and NotBuilt rows are skipped; their controls are either wired by other code
        // or not wired at all.
        if (row.wiring != Wiring::Table)
            continue;
        // Copied out so each lambda captures the member pointer by value, not a reference into the
        // table.
        const Handler handler = row.handler;
        for (const char *name : row.names) {
            const QString key = QLatin1String(name);
            // Actions are tried first. A name found as an action is never also looked up as a tool
            // button, and a name matching neither is ignored without notice.
            if (QAction *a = action(key))
                connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
            else if (QToolButton *b = toolButton(key))
                connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        }
    }
    // The queue's pop-up menu computes its items as it opens.
    if (QMenu *menu = popupMenu(QStringLiteral("QueuePopupMenu")))
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
}

// With built=true, returns the names of Table and Elsewhere rows; with false, those of NotBuilt
// rows. Names follow table order and each row's own order.
QStringList TMainForm::commandNames(bool built) const
{
    QStringList out;
    for (const CommandRow &row : commandTable())
        if ((row.wiring != Wiring::NotBuilt) == built)
            for (const char *name : row.names)
                out << QLatin1String(name);
    return out;
}

// Runs on each timer tick and when the queue pop-up opens. It gathers every input once, then
// applies each row's rule to all of that row's controls. After the loop, popLoadQueue is set from
// the mode alone, which overrides its table rule: a busy engine in omIdle mode leaves it enabled,
// while mmiLoadQueue keeps the stricter idle() rule.
void TMainForm::UpdateCommandStates()
{
    CommandInputs in;
    const QString local = LocalPaneFolder();
    in.localShown = !local.isEmpty();
    // Short-circuits, so the drive is queried only when a folder is shown.
    in.localReadOnly = in.localShown && platform::isReadOnlyDrive(local);
    in.localSelected = selectedRowCount(localList_->currentView());
    in.remoteFolders = int(remoteList()->SelectedFolders().size());
    in.remoteFiles = int(remoteList()->SelectedFiles().size());
    in.remoteSelected = in.remoteFolders + in.remoteFiles;
    in.connecting = mftp1_->Connecting();
    in.connected = mftp1_->Connected();
    in.busy = mftp1_->Busy();
    in.mode = operationMode();
    in.queueCount = queueModel_->count();
    // selectedQueueRow() returns -1 when nothing is selected.
    in.queueSelected = selectedQueueRow() >= 0;
    // The clipboard is asked only where a paste could go.
    in.clipboardFiles = in.localShown && !in.localReadOnly && localClipboardHasFiles();

    for (const CommandRow &row : commandTable()) {
        bool enabled = true;
        // NotBuilt overrides any rule, so such a row is disabled whatever its rule would say.
        if (row.wiring == Wiring::NotBuilt)
            enabled = false;
        else if (row.rule)
            enabled = row.rule(in);
        for (const char *name : row.names) {
            const QString key = QLatin1String(name);
            // The "Log" prefix matches LogCopySelect, LogCopyAll and LogClear, so a tick never
            // overrides the states the log's menu set when it opened.
            if (key.startsWith(QLatin1String("Log")))
                continue; // the log's pop-up sets these when it opens
            // Unlike connectCommandTable, both an action and a tool button with the same name are
            // updated here.
            if (QAction *a = action(key))
                a->setEnabled(enabled);
            if (QToolButton *b = toolButton(key))
                b->setEnabled(enabled);
        }
    }
    // The queue's load item in the pop-up needs only an idle window.
    if (QAction *a = action(QStringLiteral("popLoadQueue")))
        a->setEnabled(in.mode == omIdle);
}

} // namespace mainwindow
