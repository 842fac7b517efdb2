// TMainForm: the transfer progress display in the status bar, driven by the
// engine's transfer information and the 250 ms Timer1.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "queue/TransferProgress.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace mainwindow {
namespace {

// Minimum widths of the time and speed panels while a transfer runs; applyProgressView widens
// either panel when its text plus padding needs more room.
constexpr int TimePanelWidth = 190;
constexpr int SpeedPanelWidth = 138;

// Milliseconds since the first call in the process: the static clock starts on first use, so only
// differences between two results carry meaning.
qint64 nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Snapshots the engine's counters for the progress logic; only downloads look up the listed size,
// by the remote file's name in the current file list.
queue::TransferSample sampleOf(const TMFtp &ftp)
{
    queue::TransferSample s;
    s.operation = ftp.Operation();
    s.bytesTransferred = ftp.BytesTransferred();
    s.resumePosition = ftp.ResumePosition();
    s.localFile = ftp.LocalFile();
    if (s.operation == opDownload)
        s.listingSize = queue::ListingFileSize(ftp.FileList(), ftp.RemoteFile());
    return s;
}

} // namespace

// Only three kinds of information drive the display; any other kind returns at once and leaves the
// timer as it is.
void TMainForm::onFtpInfo(FtpInfo info, const QString &text)
{
    switch (info) {
    case infoTransferTotal:
        progress_->ShowTransferStart(text, sampleOf(*mftp1_), nowMs());
        break;
    case infoUploadProgress:
        // Arrives with every burst of upload data: only the clock is started
        // here; the timer samples the rest.
        progress_->ShowTransferProgress(nowMs());
        break;
    case infoTransferEnd:
        progress_->ShowTransferEnd(useSimplified_);
        applyProgressView();
        break;
    default:
        return;
    }
    // Timer1 follows what the progress logic asks for: started if it wants sampling and the timer
    // is idle, stopped if it no longer does.
    if (progress_->timerActive() && !timer1_->isActive())
        timer1_->start();
    else if (!progress_->timerActive() && timer1_->isActive())
        timer1_->stop();
}

// Timer1's slot: each tick feeds a fresh sample, repaints, and stops the timer once the progress
// logic reports it is no longer needed.
void TMainForm::progressTick()
{
    progress_->Tick(sampleOf(*mftp1_), nowMs());
    applyProgressView();
    if (!progress_->timerActive())
        timer1_->stop();
}

void TMainForm::applyProgressView()
{
    const queue::ProgressView &view = progress_->view();
    statusPanel_->setText(view.statusText);
    if (view.transferring) {
        // Never narrower than the text: a cut-off time tells nothing.
        const int padding = 16;
        statusPanel_->setFixedWidth(
            std::max(TimePanelWidth, statusPanel_->fontMetrics().horizontalAdvance(view.statusText) + padding));
        // A 0 to 1000 range lets the bar move in tenths of a percent, while the "%p%" format still
        // shows a whole percentage.
        progressPanel_->setRange(0, 1000);
        progressPanel_->setValue(view.permille());
        progressPanel_->setFormat(view.showsPercentage() ? view.gaugeText + QStringLiteral("%p%") : view.gaugeText);
        progressPanel_->show();
        speedPanel_->setFixedWidth(
            std::max(SpeedPanelWidth, speedPanel_->fontMetrics().horizontalAdvance(view.speedText) + padding));
        speedPanel_->setText(view.speedText);
        speedPanel_->show();
    } else {
        // setFixedWidth pinned both limits during the transfer; resetting the minimum and maximum
        // lets the panel size freely again.
        statusPanel_->setMinimumWidth(0);
        statusPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
        progressPanel_->hide();
        speedPanel_->hide();
    }
}

void TMainForm::OperationEnded()
{
    if (!closeAfterRun_)
        return;
    closeAfterRun_ = false;
    // Deferred to the event loop, so the window closes after the code that ended the operation has
    // returned; the flag is cleared first so it fires once.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::setOperationMode(OperationMode mode)
{
    queue::TransferState &state = runner_->state();
    // Only a change from a working mode into idle counts as an end; setting idle while already
    // idle runs nothing.
    const bool ended = mode == omIdle && state.mode != omIdle;
    state.mode = mode;
    if (ended) {
        // Cleared at the end so a Stop from the finished operation does not cut short the next
        // one.
        state.StopRequested = false;
        OperationEnded();
    }
}

void TMainForm::StopProgressTimer()
{
    timer1_->stop();
}

void TMainForm::ShowTransferEnd()
{
    // The timer stops before the final view, so a pending tick cannot repaint the progress over
    // the end state.
    timer1_->stop();
    progress_->ShowTransferEnd(useSimplified_);
    applyProgressView();
}

} // namespace mainwindow
