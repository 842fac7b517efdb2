// TMainForm: the ways of connecting (site manager, quick connect, pasted
// address, reconnect), disconnecting and copying the current site's address.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "platform/TextCodec.h"
#include "sites/PastURL.h"
#include "sites/SetWindow.h"
#include "sites/SiteConnect.h"
#include "sites/SiteManage.h"
#include "sites/SiteURL.h"
#include "ui/FileListView.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"
#include "views/FtpMsg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QToolButton>

#include <algorithm>

namespace mainwindow {
namespace {

// "ftp://host" -> "host"; everything after the host (a path, ":port") stays.
QString StripScheme(const QString &server)
{
    // Only the first "://" counts. A server with none, such as "host:21", is returned unchanged.
    const qsizetype at = server.indexOf(QLatin1String("://"));
    return at < 0 ? server : server.mid(at + 3);
}

// Auto, and any value the switch does not list, map to the engine's Auto.
TMFtpNameCharset engineCharset(sites::NameCharset charset)
{
    switch (charset) {
    case sites::NameCharset::Utf8:
        return TMFtpNameCharset::Utf8;
    case sites::NameCharset::Gbk:
        return TMFtpNameCharset::Gbk;
    case sites::NameCharset::Auto:
        break;
    }
    return TMFtpNameCharset::Auto;
}

// Folders the user typed go to the server in the site's character set;
// without one as UTF-8, the encoding that names shown in the remote views
// are decoded from first.
QByteArray remotePathBytes(const QString &path, sites::NameCharset charset)
{
    // Auto is encoded as UTF-8 here, even though engineCharset passes Auto on to the engine.
    return EncodeRemoteName(path, charset == sites::NameCharset::Gbk ? TMFtpNameEncoding::Gbk
                                                                    : TMFtpNameEncoding::Utf8);
}

} // namespace

// Must run before the site manager can be used: openSiteManager does nothing while siteForm_ is
// null.
void TMainForm::setSiteManager(sites::TSiteForm *form)
{
    siteForm_ = form;
    connect(form, &sites::TSiteForm::connectRequested, this, &TMainForm::ConnectToSite);
}

// Runs the engine's posted quit and ready messages now, so that a session
// that was just closed has ended before the next one starts.
void TMainForm::deliverEngineMessages()
{
    // Delivers only the events posted to the engine object, not the whole event queue.
    QCoreApplication::sendPostedEvents(mftp1_);
}

// The request is stored and announced before any check, so both happen even when the user then
// declines to drop the current session.
void TMainForm::ConnectToSite(const sites::ConnectRequest &request)
{
    lastConnectRequest_ = request;
    emit connectRequested(request);

    // A pasted address drops any session without asking and makes the URL's folder the initial
    // directory. A remoteFolder given in the same request is set further down and replaces it.
    if (request.fromPastedURL) {
        userDisconnect_ = mftp1_->Connected() || mftp1_->Connecting();
        if (mftp1_->Connecting())
            mftp1_->Disconnect();
        else if (mftp1_->Connected())
            mftp1_->Close();
        deliverEngineMessages();
        mftp1_->SetInitialDirectory(remotePathBytes(request.urlPath, request.options.charset));
    }

    if (mftp1_->Connected()) {
        // Answering no returns with the current session untouched.
        if (!ui::AskYesNo(this, ui::pick("   是否断开当前连接？", "   是否斷開當前連接？")))
            return;
        userDisconnect_ = true;
        mftp1_->Quit();
        mftp1_->Close();
        deliverEngineMessages();
    }
    if (mftp1_->Connecting()) {
        mftp1_->Disconnect();
        deliverEngineMessages();
    }

    if (setForm_) {
        const sites::EngineSettings proxy = sites::engineSettings(setForm_->controlValues());
        if (proxy.applyProxy) {
            mftp1_->SetProxyServer(proxy.proxyServer);
            mftp1_->SetProxyUsername(proxy.proxyUsername);
            mftp1_->SetProxyPassword(proxy.proxyPassword);
            mftp1_->SetProxyPort(proxy.proxyPort);
            // The clamp keeps an out-of-range setting inside the engine's proxy types; for
            // example, a value above proxyUserSite becomes proxyUserSite. Without applyProxy, the
            // engine keeps whatever proxy values it already had.
            mftp1_->SetProxyType(TMFtpProxyType(std::clamp(proxy.proxyType, int(proxyHost), int(proxyUserSite))));
        }
    }

    // The local pane switches only to an existing folder that differs from the one shown, compared
    // by absolute path.
    if (!request.localFolder.isEmpty() && QFileInfo(request.localFolder).isDir()
        && QFileInfo(request.localFolder).absoluteFilePath() != QFileInfo(localPath()).absoluteFilePath())
        setLocalPath(request.localFolder);

    if (!request.remoteFolder.isEmpty())
        mftp1_->SetInitialDirectory(remotePathBytes(request.remoteFolder, request.options.charset));

    mftp1_->SetServer(StripScheme(request.server));

    if (request.anonymous) {
        mftp1_->SetAnonymous(true);
        // An empty setting, or no settings form at all, falls back to "anonymous"; without a form
        // the password is empty.
        QString user = setForm_ ? setForm_->anonymousUser() : QString();
        if (user.isEmpty())
            user = QStringLiteral("anonymous");
        mftp1_->SetUsername(user);
        mftp1_->SetPassword(setForm_ ? setForm_->anonymousPassword() : QString());
    } else {
        mftp1_->SetAnonymous(false);
        mftp1_->SetUsername(request.userName);
        mftp1_->SetPassword(request.password);
    }
    // The cast wraps out-of-range values, so 65536 becomes port 0.
    mftp1_->SetPort(quint16(request.port));
    switch (request.options.tls) {
    case sites::TlsMode::Off: mftp1_->SetTlsMode(tlsOff); break;
    case sites::TlsMode::Explicit: mftp1_->SetTlsMode(tlsExplicit); break;
    case sites::TlsMode::Implicit: mftp1_->SetTlsMode(tlsImplicit); break;
    }
    mftp1_->SetNameCharset(engineCharset(request.options.charset));
    mftp1_->SetPassiveAddressRule(request.options.passiveAddressRule);

    // Clears the last error, the reconnect button and the alert, so a stale failure is not shown
    // during the new attempt.
    lastEngineError_ = errorNone;
    reconnectButton_->hide();
    showStatusAlert(QString());
    remoteList_->setFocus();
    // Login comes last, after every setting above has been written to the engine.
    mftp1_->Login();
}

void TMainForm::ReConnect()
{
    // Refuses while a transfer runs or the engine is busy, the same guard DisConnect and
    // openPasteURL use.
    if (runner_->state().mode != omIdle || engineBusy())
        return;
    // The session's values are read before Close and written back to the engine before Login.
    const QByteArray folder = mftp1_->CurrentDirectory();
    const QString server = mftp1_->Server();
    const QString user = mftp1_->Username();
    const QString password = mftp1_->Password();
    const quint16 port = mftp1_->Port();
    if (mftp1_->Connected()) {
        mftp1_->Close();
        deliverEngineMessages();
    }
    messenger_->AddMessage(QStringLiteral("Retrying...\r\n"), views::mkStatus);
    lastEngineError_ = errorNone;
    reconnectButton_->hide();
    showStatusAlert(QString());
    mftp1_->SetServer(server);
    mftp1_->SetUsername(user);
    mftp1_->SetPassword(password);
    mftp1_->SetPort(port);
    // A session that never got in has no folder of its own: the one it was
    // meant to open stays.
    if (!folder.isEmpty())
        mftp1_->SetInitialDirectory(folder);
    mftp1_->Login();
}

void TMainForm::DisConnect()
{
    if (runner_->state().mode != omIdle || engineBusy())
        return;
    // userDisconnect_ becomes true only when there was a session or attempt to drop; with neither,
    // it is set to false.
    userDisconnect_ = mftp1_->Connected() || mftp1_->Connecting();
    if (mftp1_->Connected())
        mftp1_->Close();
    else if (mftp1_->Connecting())
        mftp1_->Disconnect();
    // Clears any initial directory left by the last connect request.
    mftp1_->SetInitialDirectory(QByteArray());
}

void TMainForm::openSiteManager()
{
    if (runner_->state().mode != omIdle || engineBusy() || !siteForm_)
        return;
    siteForm_->OpenFromMenu();
}

void TMainForm::openQuickConnect()
{
    // The form lives on the stack for this call, and Qt removes its connection to ConnectToSite
    // when it is destroyed. There is no idle check here; ConnectToSite itself asks before dropping
    // a connected session.
    sites::TFastConnForm form(&config_, this);
    connect(&form, &sites::TFastConnForm::connectRequested, this, &TMainForm::ConnectToSite);
    form.Open();
}

void TMainForm::openPasteURL()
{
    if (runner_->state().mode != omIdle || engineBusy())
        return;
    sites::TPastFtpURL form(this);
    connect(&form, &sites::TPastFtpURL::connectRequested, this, &TMainForm::ConnectToSite);
    form.Open();
}

// Snapshot of the engine's session for building the URL; the folder bytes are turned into text by
// the engine's DecodeName.
sites::SiteURLSource TMainForm::siteURLSource() const
{
    sites::SiteURLSource source;
    source.connected = mftp1_->Connected();
    source.anonymous = mftp1_->Anonymous();
    source.server = mftp1_->Server();
    source.userName = mftp1_->Username();
    source.password = mftp1_->Password();
    source.currentDirectory = mftp1_->DecodeName(mftp1_->CurrentDirectory());
    source.port = mftp1_->Port();
    switch (mftp1_->TlsMode()) {
    case tlsOff: source.tls = sites::TlsMode::Off; break;
    case tlsExplicit: source.tls = sites::TlsMode::Explicit; break;
    case tlsImplicit: source.tls = sites::TlsMode::Implicit; break;
    }
    return source;
}

void TMainForm::copySiteURL()
{
    QStringList selected;
    // selectedRows() gives one index per selected row in column 0, so each entry adds its
    // first-column text once. No selection model means no names.
    if (QItemSelectionModel *sel = remoteList_->currentView()->selectionModel())
        for (const QModelIndex &i : sel->selectedRows())
            selected << i.data().toString();
    const QString text = sites::CopySiteURLText(
        siteURLSource(), [this] { return ui::AskYesNo(this, sites::CopyCredentialsQuestion()); }, selected);
    // An empty result leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace mainwindow
