// TMainForm: what the window tells the user when a transfer run ends or the
// session is lost, and logging in again under a run. The runners reach the
// window here only (ShowRunFinished, ReconnectSession), so a run that becomes
// a job of its own calls the same two functions at its end.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "mainwindow/MainCaptions.h"
#include "mainwindow/RunFailures.h"
#include "platform/EventLoop.h"
#include "queue/TransferProgress.h"
#include "ui/Language.h"
#include "views/FtpMsg.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace mainwindow {

void TMainForm::ShowRunFinished(const queue::RunOutcome &outcome)
{
    timer1_->stop();
    lastRunOutcome_ = outcome;
    const QString text = queue::RunOutcomeText(outcome, useSimplified_);
    progress_->Finish(text);
    applyProgressView();
    failuresButton_->setVisible(!outcome.failures.isEmpty());
    // The session a run lost and could not get back: one click away.
    reconnectButton_->setVisible(outcome.sessionLost && !mftp1_->Connected());
    if (outcome.clean())
        showStatusAlert(QString());
    else
        showStatusAlert(text);
}

void TMainForm::showStatusAlert(const QString &text)
{
    const QString previous = std::exchange(statusAlert_, text);
    if (text.isEmpty()) {
        markStatusAlarming(false);
        // The old alert goes; the greeting comes back in its place.
        if (!previous.isEmpty() && statusPanel_->text() == previous)
            statusPanel_->setText(welcomeText(useSimplified_));
        return;
    }
    if (!timer1_->isActive()) {
        statusPanel_->setText(text);
        markStatusAlarming(true);
    }
}

void TMainForm::markStatusAlarming(bool on)
{
    // White on red, readable on every skin's status bar (the skins colour
    // labels by style sheet, which a palette cannot override).
    statusPanel_->setStyleSheet(on ? QStringLiteral("color: #ffffff; background: #c62828; padding: 0px 6px;")
                                   : QString());
}

bool TMainForm::statusAlarming() const
{
    return !statusPanel_->styleSheet().isEmpty();
}

void TMainForm::openRunFailures()
{
    if (lastRunOutcome_.failures.isEmpty())
        return;
    TRunFailuresForm form(lastRunOutcome_.failures, this);
    form.exec();
}

bool TMainForm::ReconnectSession()
{
    // The quit of the lost session is handled before the new login starts.
    deliverEngineMessages();
    if (mftp1_->Server().trimmed().isEmpty())
        return false;
    queue::TransferState &state = runner_->state();
    const QByteArray folder = mftp1_->CurrentDirectory();

    // The settings' delay first: a server that just hung up is given time.
    const int delayMs = std::max(0, mftp1_->RetryInterval()) * 1000;
    if (delayMs > 0) {
        bool elapsed = false;
        QTimer::singleShot(delayMs, this, [&elapsed] { elapsed = true; });
        while (!elapsed && !state.StopRequested)
            platform::pumpEvents();
    }
    if (state.StopRequested)
        return false;

    LogStatus(QStringLiteral("Retrying..."));
    mftp1_->SetInitialDirectory(folder);
    // The engine tries as often as the settings' retry count says.
    mftp1_->Login();
    while ((mftp1_->Connecting() || mftp1_->Retrying()) && !mftp1_->Connected())
        platform::pumpEvents();
    mftp1_->WaitUntilIdle();
    return mftp1_->Connected();
}

} // namespace mainwindow
