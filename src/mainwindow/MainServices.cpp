// TMainForm: the help menu's windows and the update check of the options menu.
#include "mainwindow/Main.h"

#include "services/About.h"
#include "services/Help.h"
#include "services/SendInfo.h"
#include "services/ServiceConfig.h"
#include "services/Update.h"
#include "services/UpdateSignature.h"
#include "platform/BuildInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace mainwindow {

// Runs only while no operation is active and the engine is not busy. The update form gets the
// program's path, the folder of the settings file as its data folder, the update service base from
// the settings, the process id and the built-in public key. It also learns whether the program may
// overwrite itself, judged from its path, the install folder and the effective user id.
void TMainForm::mmiCheckUpdateClick()
{
    if (operationMode() != omIdle || engineBusy())
        return;
    services::UpdateEnvironment environment;
    environment.programFile = QCoreApplication::applicationFilePath();
    environment.dataFolder = QFileInfo(config_.fileName()).absolutePath();
    environment.serviceBase = services::ServiceBase(config_, services::UpdateServerKey);
    environment.pid = QCoreApplication::applicationPid();
    environment.publicKey = services::BuiltInUpdateKey();
    environment.mayReplaceItself = services::MayReplaceItself(
        environment.programFile, QString::fromUtf8(platform::InstallBinDir), unsigned(::geteuid()));
    // Set by the form's replacementStarted signal through a reference capture. The form lives only
    // inside the block below, and destroying it drops the connection, so the lambda never outlives
    // this local.
    bool replacing = false;
    {
        services::TUpdateForm form(environment, this);
        connect(&form, &services::TUpdateForm::replacementStarted, this, [&replacing] { replacing = true; });
        // When a replacement has started, the program quits only if close() succeeds. closeEvent
        // refuses while a run is active, so in that case the program stays open.
        form.exec();
    }
    // The script waits for this program to end before it replaces the file.
    if (replacing && close())
        QCoreApplication::quit();
}

// Like the update check, help opens only when idle, and it follows the screen width and the
// current skin.
void TMainForm::mmiUserHelpClick()
{
    if (operationMode() != omIdle || engineBusy())
        return;
    services::THelpForm form(narrowScreen(), currentFace(), this);
    form.exec();
}

void TMainForm::mmiSupportClick()
{
    if (operationMode() != omIdle || engineBusy())
        return;
    // The feedback form gets its own service base, read from the settings under the feedback
    // server key.
    services::TSendUserInfo form(services::ServiceBase(config_, services::FeedbackServerKey), this);
    form.exec();
}

// Unlike the other help-menu entries, About has no idle check and opens even during a run.
void TMainForm::mmiAboutClick()
{
    services::TAboutOur form(this);
    form.exec();
}

} // namespace mainwindow
