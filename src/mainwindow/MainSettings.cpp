// What the main window reads from section [Load] when it is created and
// shown, and what it writes back when it closes.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "mainwindow/LocalFileModel.h"
#include "mainwindow/MainCaptions.h"
#include "queue/QueueFile.h"
#include "queue/QueueModel.h"
#include "sites/ConfigKeys.h"
#include "ui/FileListView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QAbstractItemView>
#include <QSystemTrayIcon>

#include <numeric>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace mainwindow {

using namespace config;

// Sets the mode to idle, then applies the [Load] values. The screen-width rule runs before the
// skin is set, and the skin's default comes from the screen defaults. The greeting is written
// after the language is chosen, so it uses the simplified or normal wording. The saved queue is
// loaded last.
void TMainForm::creationStep()
{
    runner_->state().mode = omIdle;
    setShowLocalHidden(config_.ReadBool(SectionLoad, ShowLocalHideFile, DefaultShowLocalHideFile));
    setLocalViewStyle(config_.ReadInteger(SectionLoad, LocalViewStyle, DefaultViewStyle));
    setRemoteViewStyle(config_.ReadInteger(SectionLoad, RemoteViewStyle, DefaultViewStyle));

    // The name column is always shown; every other remote column follows its saved flag, and
    // applyRemoteColumns uses them only after all of them are set.
    remoteColumns_[rcName] = true;
    remoteColumns_[rcSize] = config_.ReadBool(SectionLoad, ShowSize, DefaultShowSize);
    remoteColumns_[rcType] = config_.ReadBool(SectionLoad, ShowType, DefaultShowType);
    remoteColumns_[rcDate] = config_.ReadBool(SectionLoad, ShowDate, DefaultShowDate);
    remoteColumns_[rcAttributes] = config_.ReadBool(SectionLoad, ShowAttrib, DefaultShowAttrib);
    remoteColumns_[rcDescription] = config_.ReadBool(SectionLoad, ShowDescription, DefaultShowDescription);
    remoteColumns_[rcOwner] = config_.ReadBool(SectionLoad, ShowOwner, DefaultShowOwner);
    applyRemoteColumns();

    applyScreenWidthRule();
    SetSkin(config_.ReadInteger(SectionLoad, Face, screenDefaults(screen_).face));

    const bool simplified = config_.ReadBool(SectionLoad, SimpleLanguage, DefaultSimpleLanguage);
    SetLanguage(simplified);
    statusPanel_->setText(welcomeText(simplified));

    restoreLocalStartFolder();
    syncViewChecks();
    restoreQueue();
}

// The queue file sits in the same folder as the settings file.
QString TMainForm::savedQueueFile() const
{
    return QFileInfo(config_.fileName()).absolutePath() + QLatin1Char('/') + QLatin1String(SavedQueueFileName);
}

void TMainForm::restoreQueue()
{
    // A file that cannot be read leaves the queue empty; it is replaced at
    // the next close.
    if (QFileInfo::exists(savedQueueFile()))
        queue::LoadQueueFile(*queueModel_, savedQueueFile());
}

void TMainForm::keepQueue()
{
    // Scripted runs report what they left on standard error instead.
    if (nonInteractive_)
        return;
    const QString path = savedQueueFile();
    // An empty queue removes the file, so no stale entries return at the next restoreQueue.
    if (queueModel_->count() == 0) {
        QFile::remove(path);
        return;
    }
    // What was running when the window closed waits again.
    for (int row = 0; row < queueModel_->count(); ++row)
        if (queueModel_->text(row, queue::StatusColumn) == queue::StatusTransferring(true)
            || queueModel_->text(row, queue::StatusColumn) == queue::StatusTransferring(false))
            queueModel_->setStatus(row, QString());
    // Rows showing either form of the transferring status were reset to an empty status first, so
    // they are saved as waiting.
    queue::SaveQueueFile(*queueModel_, path);
}

// On a narrow screen only the two single view buttons show. Otherwise the four style icons of each
// pane and their separators show instead.
void TMainForm::applyScreenWidthRule()
{
    const bool narrow = narrowScreen();
    for (const char *name : {"LocalFileToolView", "RemoteFileToolView"})
        buttonActions_.value(QLatin1String(name))->setVisible(narrow);
    for (const char *name : {"LocalFileToolLargeIcon", "LocalFileToolSmallIcon", "LocalFileToolListIcon",
                             "LocalFileToolReportIcon", "RemoteFileToolLargeIcon", "RemoteFileToolSmallIcon",
                             "RemoteFileToolListIcon", "RemoteFileToolReportIcon", "LocalViewSeparator",
                             "RemoteViewSeparator"})
        buttonActions_.value(QLatin1String(name))->setVisible(!narrow);
}

void TMainForm::restoreLocalStartFolder()
{
    const QString stored = config_.ReadString(SectionLoad, LocalPath, QString());
    // A stored folder counts only while it still exists as a directory.
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) {
        setLocalPath(stored);
        return;
    }
    // First start (or the folder is gone): the user's home, where the files
    // are; the root when there is no home.
    const QString home = QDir::homePath();
    setLocalPath(QFileInfo(home).isDir() ? home : QDir::rootPath());
}

QString TMainForm::localPath() const
{
    return localModel_->rootPath();
}

void TMainForm::setLocalPath(const QString &path)
{
    // The path is made absolute and then cleaned. For example, "docs/../tmp" with /home/u as the
    // working folder becomes "/home/u/tmp". The combo box edit shows native separators, but the
    // history check and insertion use the cleaned form, and a new entry goes to the top.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    localList_->setRootIndex(localModel_->setRootPath(clean));
    localFolderBox_->setEditText(QDir::toNativeSeparators(clean));
    if (localFolderBox_->findText(clean) < 0)
        localFolderBox_->insertItem(0, clean);
}

void TMainForm::setShowLocalHidden(bool on)
{
    showLocalHidden_ = on;
    // Without hidden files, the filter lists all entries and directories except "." and "..". With
    // them on, it adds hidden and system entries. Both the menu action and the toolbar action are
    // ticked, and each is skipped if it does not exist.
    QDir::Filters f = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
    if (on)
        f |= QDir::Hidden | QDir::System;
    localModel_->setFilter(f);
    for (const char *name : {"LocalFileShowAllFile", "LocalFileToolShowAllFile"})
        if (QAction *a = action(QLatin1String(name)))
            a->setChecked(on);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showStep runs only on the first show, after the base class has handled the event.
    if (!shownOnce_) {
        shownOnce_ = true;
        showStep();
    }
}

void TMainForm::showStep()
{
    timerEx1_->start();
    // Events are processed so the maximize request can take effect before the width is checked. If
    // the window is still more than 16 px narrower than the work area, for example 1024 against
    // 1920, its geometry is set directly.
    if (!isMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
    QCoreApplication::processEvents();
    // Without a window manager nobody honours the request: fill the screen's
    // work area ourselves.
    if (QScreen *s = screen(); s && width() < s->availableGeometry().width() - 16) {
        setGeometry(s->availableGeometry());
        QCoreApplication::processEvents();
    }

    // Width and height are joined as digits: 1920×1080 gives "19201080". When this differs from
    // the stored value, the saved panel sizes are deleted so that the defaults for this screen
    // apply.
    const QString screenText = QString::number(screen_.width()) + QString::number(screen_.height());
    if (config_.ReadString(SectionLoad, Screen, QString()) != screenText) {
        config_.WriteString(SectionLoad, Screen, screenText);
        config_.DeleteKey(SectionLoad, MessagePanelHeight);
        config_.DeleteKey(SectionLoad, QueuePanelHeight);
        config_.DeleteKey(SectionLoad, LocalPanelWidth);
    }
    const ScreenDefaults d = screenDefaults(screen_);
    applyPanelSizes(config_.ReadInteger(SectionLoad, MessagePanelHeight, d.messagePanelHeight),
                    config_.ReadInteger(SectionLoad, QueuePanelHeight, d.queuePanelHeight),
                    config_.ReadInteger(SectionLoad, LocalPanelWidth, d.localPanelWidth));
    localList_->currentView()->setFocus();
}

void TMainForm::applyPanelSizes(int messageHeight, int queueHeight, int localWidth)
{
    // Values that cannot be a panel size fall back to something usable.
    messageHeight = std::clamp(messageHeight, 20, 4000);
    queueHeight = std::clamp(queueHeight, 20, 4000);
    localWidth = std::clamp(localWidth, 100, 8000);
    lastMessageHeight_ = messageHeight;
    lastQueueHeight_ = queueHeight;

    QList<int> v = remoteSplitter_->sizes();
    const int total = std::accumulate(v.begin(), v.end(), 0);
    // The top part gets what is left, but at least 40. With a total of 800, a message height of
    // 150 and a queue height of 200, the sizes become 450, 150 and 200.
    remoteSplitter_->setSizes({std::max(40, total - messageHeight - queueHeight), messageHeight, queueHeight});
    QList<int> h = mainSplitter_->sizes();
    const int width = std::accumulate(h.begin(), h.end(), 0);
    // With a width of 1200 and a local width of 300, the sizes become 300 and 900. The right side
    // keeps at least 100.
    mainSplitter_->setSizes({localWidth, std::max(100, width - localWidth)});
}

int TMainForm::messagePanelHeight() const
{
    // QSplitter reports 0 for a hidden widget, so a hidden log panel returns the height last
    // applied instead.
    return logPanel_->isHidden() ? lastMessageHeight_ : remoteSplitter_->sizes().value(1);
}

int TMainForm::queuePanelHeight() const
{
    return queuePanel_->isHidden() ? lastQueueHeight_ : remoteSplitter_->sizes().value(2);
}

int TMainForm::localPanelWidth() const
{
    return mainSplitter_->sizes().value(0);
}

// Ignoring the event keeps the window open. closeAfterRun_ records that it should close once the
// stopped run has ended.
void TMainForm::closeEvent(QCloseEvent *event)
{
    if (operationMode() != omIdle) {
        // A run waits inside this window's event loop: stop it first and
        // close once it has ended, so no file is left half-written unnoticed.
        closeAfterRun_ = true;
        runner_->Stop();
        event->ignore();
        return;
    }
    closingStep();
    event->accept();
}

void TMainForm::closingStep()
{
    // An empty local path is not written, which keeps the previously saved folder.
    if (!localPath().isEmpty())
        config_.WriteString(SectionLoad, LocalPath, localPath());
    config_.WriteBool(SectionLoad, ShowLocalHideFile, showLocalHidden_);
    config_.WriteInteger(SectionLoad, LocalViewStyle, localList_->viewStyle());
    config_.WriteInteger(SectionLoad, RemoteViewStyle, remoteList_->viewStyle());
    config_.WriteBool(SectionLoad, ShowSize, remoteColumns_[rcSize]);
    config_.WriteBool(SectionLoad, ShowType, remoteColumns_[rcType]);
    config_.WriteBool(SectionLoad, ShowDate, remoteColumns_[rcDate]);
    config_.WriteBool(SectionLoad, ShowAttrib, remoteColumns_[rcAttributes]);
    config_.WriteBool(SectionLoad, ShowDescription, remoteColumns_[rcDescription]);
    config_.WriteBool(SectionLoad, ShowOwner, remoteColumns_[rcOwner]);
    config_.WriteInteger(SectionLoad, MessagePanelHeight, messagePanelHeight());
    config_.WriteInteger(SectionLoad, QueuePanelHeight, queuePanelHeight());
    config_.WriteInteger(SectionLoad, LocalPanelWidth, localPanelWidth());
    // The queue is saved before the engine connection is ended below. A live session is closed, a
    // login in progress is disconnected, and the tray icon is hidden last.
    keepQueue();
    timerEx1_->stop();
    QCoreApplication::processEvents();
    if (mftp1_->Connected())
        mftp1_->Close();
    else if (mftp1_->Connecting())
        mftp1_->Disconnect();
    tray_->hide();
}

} // namespace mainwindow
