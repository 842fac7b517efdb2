// TMainForm: what the main window does when its engine logs in, changes
// folder, becomes busy or ready, quits or asks for new credentials; the
// remote folder box's history and the listing cache folder.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "mainwindow/MainCaptions.h"
#include "mainwindow/RunFailures.h"
#include "platform/AsyncSocket.h"
#include "platform/AppPaths.h"
#include "platform/EventLoop.h"
#include "platform/TextCodec.h"
#include "platform/CertificateTrust.h"
#include "platform/TlsSession.h"
#include "sites/CertificatePrompt.h"
#include "sites/FtpSitePrompt.h"
#include "ui/FileListView.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"
#include "views/FtpMsg.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <optional>

namespace mainwindow {
namespace {

// Starts a listing of the engine's current folder. Engines without a
// listing operation compile to nothing here; one with `List()` is called.
template <typename Engine>
void listCurrentFolder(Engine &engine)
{
    if constexpr (requires { engine.List(); })
        engine.List();
}

// Upper case for ASCII letters only; digits, dots and other characters stay.
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

void TMainForm::bindEngine()
{
    mftp1_->OnLoggedIn = [this](QObject *) { onLoggedIn(); };
    mftp1_->OnDirectoryChanged = [this](QObject *) { onDirectoryChanged(); };
    mftp1_->OnFtpQuit = [this](QObject *) { onFtpQuit(); };
    mftp1_->OnFtpBusy = [this](QObject *) { remoteList_->setCursor(Qt::WaitCursor); };
    mftp1_->OnFtpReady = [this](QObject *) { remoteList_->unsetCursor(); };
    mftp1_->OnDirectoryCreated = [this](QObject *) { RefreshRemoteList(true); };
    mftp1_->OnDirectoryDeleted = [this](QObject *) { RefreshRemoteList(true); };
    mftp1_->OnFtpNeedInfo = [this](QObject *, TMFtpInfoNeeded need, QString &value) { AnswerNeedInfo(need, value); };
    mftp1_->OnFtpInfo = [this](QObject *, FtpInfo info, const QString &text) { onFtpInfo(info, text); };
    mftp1_->AddErrorListener([this](QObject *, FtpError error, const QString &text) {
        lastEngineError_ = error;
        lastEngineErrorText_ = text;
        // Another certificate than the trusted one: said out loud, not only
        // in the log, with the choice to trust the new one instead.
        if (error != errorServerRefused || mftp1_->ChangedCertificateShown().isEmpty() || nonInteractive_)
            return;
        RenewedCertificate renewed;
        renewed.server = platform::trustKey(mftp1_->Tls()->peerName(), mftp1_->Port());
        renewed.host = mftp1_->Tls()->peerName();
        renewed.port = mftp1_->Port();
        renewed.trusted = mftp1_->ChangedCertificateTrusted();
        renewed.certificate = mftp1_->ChangedCertificate();
        renewed.verification = mftp1_->Tls()->verification();
        QTimer::singleShot(0, this, [this, renewed] { offerRenewedCertificate(renewed); });
    });
}

// Where the session goes, "host:port", for the status bar's texts.
QString TMainForm::sessionAddress() const
{
    return platform::formatHostPort(mftp1_->Server().trimmed(), mftp1_->Port());
}

void TMainForm::updateEncryptionPanel()
{
    const bool encrypted = mftp1_->Connected() && mftp1_->TlsMode() != tlsOff;
    if (!encrypted) {
        encryptionPanel_->hide();
        return;
    }
    const QString protocol = mftp1_->Tls()->protocolVersion();
    encryptionPanel_->setText(ui::pick("已加密", "已加密") +
                              (protocol.isEmpty() ? QString() : QStringLiteral(" (") + protocol + QLatin1Char(')')));
    encryptionPanel_->setToolTip(ui::pick("控制连接和数据连接都经 TLS 加密", "控制連接和數據連接都經 TLS 加密"));
    encryptionPanel_->show();
}

void TMainForm::setServerCaption(const QString &server)
{
    QString caption = applicationTitle();
    if (!server.isEmpty())
        caption += QLatin1Char(' ') + asciiUpper(QLatin1Char('[') + server + QLatin1Char(']'));
    setWindowTitle(caption);
    tray_->setToolTip(caption);
}

void TMainForm::onLoggedIn()
{
    sessionWasOpen_ = true;
    lastEngineError_ = errorNone;
    reconnectButton_->hide();
    if (operationMode() == omIdle)
        showStatusAlert(QString());
    updateEncryptionPanel();
    EmptyTempFolder();
    remoteFolderBox_->clear();
    ListCurrentFolder();
    remoteFolderNames_.clear();
    remoteFolderNames_.insert(mftp1_->DecodeName(mftp1_->CurrentDirectory()), mftp1_->CurrentDirectory());
    AddRemoteDirHistory(mftp1_->DecodeName(mftp1_->CurrentDirectory()));
    setServerCaption(mftp1_->Server());
}

void TMainForm::onDirectoryChanged()
{
    ListCurrentFolder();
    const QString folder = mftp1_->DecodeName(mftp1_->CurrentDirectory());
    remoteFolderNames_.insert(folder, mftp1_->CurrentDirectory());
    if (runner_->state().mode != omIdle)
        remoteFolderBox_->setEditText(folder);
    else
        AddRemoteDirHistory(folder);
}

void TMainForm::onFtpQuit()
{
    EmptyTempFolder();
    remoteList()->Clear();
    remoteFolderBox_->clear();
    remoteFolderBox_->clearEditText();
    // A session the user ended takes its queue with it; one that the server
    // or the network ended keeps the unfinished entries for a later run.
    if (userDisconnect_)
        queueModel_->clear();
    tellSessionEnd(userDisconnect_);
    userDisconnect_ = false;
    sessionWasOpen_ = false;
    setServerCaption(QString());
    updateEncryptionPanel();
}

void TMainForm::tellSessionEnd(bool byUser)
{
    if (byUser || nonInteractive_) {
        reconnectButton_->hide();
        showStatusAlert(QString());
        statusPanel_->setText(welcomeText(useSimplified_));
        return;
    }
    const QString where = sessionAddress();
    if (sessionWasOpen_) {
        // A lost session: the queue run logs in again by itself; otherwise
        // the user can with one click.
        showStatusAlert(ui::pick("与 %1 的连接已断开", "與 %1 的連接已斷開").arg(where));
        reconnectButton_->setVisible(operationMode() == omIdle);
        return;
    }
    if (lastEngineError_ == errorNone)
        return; // an attempt given up (a cancelled prompt) tells nothing new
    const QString reason = TRunFailuresForm::ReasonText(lastEngineErrorText_.trimmed(), useSimplified_);
    if (lastEngineError_ == errorLoginFailed)
        showStatusAlert(ui::pick("%1 拒绝了登录：%2", "%1 拒絕了登錄：%2").arg(where, reason));
    else
        showStatusAlert(ui::pick("无法连接到 %1：%2", "無法連接到 %1：%2").arg(where, reason));
    reconnectButton_->hide();
}

void TMainForm::ListCurrentFolder()
{
    // The engine's listing (data connection and cache) fills FileList and
    // FolderList; the remote list follows through its listener.
    listCurrentFolder(*mftp1_);
}

void TMainForm::RefreshRemoteList(bool force)
{
    if (!mftp1_->Connected() || (!force && mftp1_->Operation() == opList))
        return;
    messenger_->setLogEnabled(true);
    const bool cache = mftp1_->Cache();
    mftp1_->SetCache(false);
    ListCurrentFolder();
    mftp1_->WaitUntilIdle();
    mftp1_->SetCache(cache);
}

void TMainForm::AddRemoteDirHistory(const QString &path)
{
    const int at = remoteFolderBox_->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at != 0) {
        if (at > 0)
            remoteFolderBox_->removeItem(at);
        remoteFolderBox_->insertItem(0, path);
    }
    remoteFolderBox_->setCurrentIndex(0);
}

void TMainForm::EmptyTempFolder()
{
    const QDir folder(platform::cacheFolder());
    if (!folder.exists())
        return;
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files)
        QFile::remove(folder.filePath(name));
}

QString TMainForm::refusedLoginText() const
{
    if (lastEngineError_ != errorLoginFailed)
        return QString();
    const QString reply = lastEngineErrorText_.trimmed();
    return reply.isEmpty() ? ui::pick("%1 拒绝了登录。", "%1 拒絕了登錄。").arg(sessionAddress())
                           : ui::pick("%1 拒绝了登录（%2）。", "%1 拒絕了登錄（%2）。").arg(sessionAddress(), reply);
}

void TMainForm::offerRenewedCertificate(const RenewedCertificate &renewed)
{
    const QString question =
        sites::changedCertificateQuestion(renewed.server, renewed.trusted, renewed.certificate.sha256);
    if (!ui::AskWarning(this, question, ui::pick("查看新证书", "查看新證書"), ui::pick("拒  绝", "拒  絕")))
        return;
    if (renewed.certificate.isNull())
        return;
    sites::TCertificatePrompt prompt(this);
    prompt.SetCertificate(renewed.server, renewed.certificate, renewed.verification);
    prompt.SetRenewed(renewed.server, renewed.trusted);
    if (!prompt.Ask())
        return;
    platform::CertificateTrustStore store(mftp1_->TrustStorePath());
    QString error;
    store.load(&error);
    // Only the certificate the warning was about replaces the old one.
    if (store.fingerprint(renewed.host, renewed.port) != renewed.trusted)
        return;
    store.remember(renewed.host, renewed.port, renewed.certificate.sha256);
    if (!store.save(&error)) {
        ui::ShowError(this, ui::pick("   无法保存信任的证书：%1", "   無法保存信任的證書：%1").arg(error));
        return;
    }
    if (!mftp1_->Connected() && !mftp1_->Connecting() && operationMode() == omIdle)
        ReConnect();
}

void TMainForm::AnswerNeedInfo(TMFtpInfoNeeded need, QString &value)
{
    if (need == needResumeDecision) {
        answerResumeDecision(value);
        return;
    }
    if (need == needOverwriteConfirm) {
        answerOverwriteConfirm(value);
        return;
    }
    if (need == needCertificateTrust) {
        value.clear();
        if (nonInteractive_)
            return; // no one to ask: refused
        sites::TCertificatePrompt prompt(this);
        const platform::TlsSession *tls = mftp1_->Tls();
        prompt.SetCertificate(platform::trustKey(tls->peerName(), mftp1_->Port()), tls->peerCertificate(),
                              tls->verification());
        if (prompt.Ask())
            value = QStringLiteral("Trust");
        return;
    }
    std::optional<QString> answer;
    if (nonInteractive_ && (need == needUsername || need == needPassword)) {
        // no one to ask: the attempt is abandoned below
    } else if (need == needUsername) {
        // The server refused the login: said so, with the name kept.
        sites::TSiteUser prompt(this);
        prompt.SetMessage(refusedLoginText());
        answer = prompt.Ask(value);
    } else if (need == needPassword) {
        sites::TSitePassword prompt(this);
        prompt.SetMessage(refusedLoginText());
        answer = prompt.Ask();
    } else {
        return;
    }
    if (answer) {
        value = *answer;
        return;
    }
    // Cancelled: this attempt is abandoned.
    mftp1_->SetRetryLogin(false);
    if (mftp1_->Connected())
        mftp1_->Close();
    else if (mftp1_->Connecting())
        mftp1_->Disconnect();
}

} // namespace mainwindow
