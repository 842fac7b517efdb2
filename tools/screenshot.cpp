// Renders the main window as it starts on a given screen, in a given
// language and skin, and saves the picture:
//   screenshot WIDTH HEIGHT s|t 1|2 OUT.png [settings] [session]
// "settings" renders the settings window too (OUT-settings.png). "session"
// starts the test FTP server (pyftpdlib, /usr/bin/python3) on a free loopback
// port, lets the window's engine log in to it as "localhost", enter a folder,
// and takes the picture with the real session log. "sites" renders the site
// manager, quick connect and paste windows (OUT-sitemanager.png,
// OUT-quickconnect.png, OUT-paste.png) and the user-name and password
// prompts (OUT-siteuser.png, OUT-sitepassword.png). "listing" fills the
// remote list with a sample listing (UTF-8 and GBK names, links, large files),
// "icons" shows it as large icons; the remote list alone is saved as
// OUT-remote.png. "queue" fills the transfer queue and shows a transfer in
// progress in the status bar, and renders the overwrite dialog, the queue
// entry editor and the local chooser (OUT-overwrite.png, OUT-queueedit.png,
// OUT-localdir.png). "small" shrinks the window to its minimum size after the
// screen's rules have been applied.
// "local" renders the local pane with a selection, its pop-up menu and sort
// submenu, and the local properties dialog for one and for several items
// (OUT-localpane.png, OUT-localmenu.png, OUT-localsort.png,
// OUT-localproperty.png, OUT-localproperties.png).
// "services" renders the update window during a download, the feedback
// form filled in, the help window and the about window (OUT-update.png,
// OUT-feedback.png, OUT-help.png, OUT-about.png).
// "cert" renders the dialog that asks whether to trust a server certificate
// (OUT-certificate.png).
// "remote" renders the remote properties dialog and, with "session", the
// remote folder chooser on the test server (OUT-property.png,
// OUT-remotedir.png).
// "runend" shows the status bar after a run with failed entries (the main
// picture), renders the list of those entries, the status bar after a lost
// session and of an encrypted one, the user-name prompt after a refused
// login, the renewed-certificate dialog and the settings' transfer page
// (OUT-failures.png, OUT-lost.png, OUT-encrypted.png, OUT-refused.png,
// OUT-renewed.png, OUT-transfer.png).
#include "engine/TMFtp.h"
#include "mainwindow/FtpProperty.h"
#include "mainwindow/RemoteDirForm.h"
#include "mainwindow/RunFailures.h"
#include "ui/Language.h"
#include "ui/ShellInfo.h"
#include "mainwindow/LocalProperty.h"
#include "ui/FileListView.h"
#include "mainwindow/ModifyQueue.h"
#include "mainwindow/OverOpear.h"
#include "mainwindow/ViewLocalDir.h"
#include "queue/OverwriteDecision.h"
#include "queue/QueueModel.h"
#include "queue/TransferProgress.h"
#include "mainwindow/Startup.h"
#include "platform/ProfileFile.h"
#include "sites/CertificatePrompt.h"
#include "sites/ConnectHistory.h"
#include "sites/FtpSitePrompt.h"
#include "sites/PastURL.h"
#include "sites/PasswordVault.h"
#include "sites/Seal.h"
#include "platform/TextCodec.h"
#include "views/FtpListView.h"
#include "services/About.h"
#include "services/Help.h"
#include "services/SendInfo.h"
#include "services/Update.h"
#include "sites/SetWindow.h"
#include "sites/SiteConnect.h"
#include "sites/SiteManage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QPushButton>
#include <QTreeView>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int WaitMs = 15000;

bool pumpUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(WaitMs);
    QTimer wake;
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// The test server on a free port; 0 when it did not start.
quint16 startServer(QProcess &server, const QString &root)
{
    for (const char *folder : {"pub/软件", "pub/文档", "pub/incoming"})
        QDir(root).mkpath(QString::fromUtf8(folder));
    const struct { const char *name; int size; } files[] = {
        {"pub/README.txt", 2310}, {"pub/年度报告.pdf", 1843201}, {"pub/会议纪要.doc", 48640},
        {"pub/photo_0001.jpg", 314572}, {"pub/release-1.0.tar.gz", 5242880}, {"pub/安装说明.txt", 812},
    };
    for (const auto &f : files) {
        QFile file(root + QLatin1Char('/') + QString::fromUtf8(f.name));
        if (file.open(QIODevice::WriteOnly))
            file.resize(f.size);
    }
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(BW_FTPD_SCRIPT), QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--watch-stdin"), QStringLiteral("--root"), root, QStringLiteral("--user"),
                  QStringLiteral("demo"), QStringLiteral("--password"), QStringLiteral("demo")});
    if (!server.waitForStarted(WaitMs))
        return 0;
    QByteArray output;
    QDeadlineTimer deadline(WaitMs);
    while (!deadline.hasExpired() && server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
        output += server.readAllStandardOutput();
        const qsizetype at = output.indexOf("PORT ");
        const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
        if (end > at)
            return quint16(output.mid(at + 5, end - at - 5).trimmed().toUInt());
    }
    return 0;
}

bool runSession(TMFtp *ftp, quint16 port)
{
    ftp->SetServer(QStringLiteral("localhost"));
    ftp->SetPort(port);
    ftp->SetUsername(QStringLiteral("demo"));
    ftp->SetPassword(QStringLiteral("demo"));
    ftp->SetRetries(0);
    ftp->Login();
    if (!pumpUntil([ftp] { return ftp->LoggedIn() || (!ftp->Connecting() && !ftp->Connected()); })
        || !ftp->LoggedIn())
        return false;
    // The window lists the start folder after the login; let it finish.
    if (!pumpUntil([ftp] { return !ftp->Busy(); }))
        return false;
    ftp->ChangeDirectory("pub");
    return pumpUntil([ftp] { return !ftp->Busy() && ftp->CurrentDirectory() == "/pub"; })
        && pumpUntil([ftp] { return !ftp->Busy(); });
}

} // namespace

namespace {

QString sibling(const QString &out, const char *suffix)
{
    QString name = out;
    name.replace(QLatin1String(".png"), QLatin1String(suffix));
    return name;
}

void grabShown(QWidget *w, const QString &file)
{
    w->setWindowModality(Qt::NonModal);
    w->show();
    QApplication::processEvents();
    w->grab().save(file);
    w->hide();
}

void renderSiteWindows(mainwindow::ProgramWindows &w, platform::ProfileFile &ini, const QString &out)
{
    using namespace sites;
    TSiteForm *f = w.siteForm;
    TSiteNode *root = f->tree()->firstNode();
    TSiteNode *group = f->AddSiteEntry(root, true, QStringLiteral("公司服务器"));
    TSiteNode *site = f->AddSiteEntry(group, false, QStringLiteral("演示服务器"));
    f->AddSiteEntry(group, false, QStringLiteral("Backup"));
    f->AddSiteEntry(root, false, QStringLiteral("ftp.example.com"));
    site->record->ServerName = QStringLiteral("127.0.0.1");
    site->record->UserName = SealString(QStringLiteral("demo"), SiteBookKey());
    site->record->Password = VaultFor(QFileInfo(f->siteBookFile()).absolutePath())
                                 .Protect(QStringLiteral("secret"), PasswordUse::SiteBook);
    site->record->Port = QStringLiteral("2121");
    site->record->RemotePath = QStringLiteral("/pub");
    site->record->LocalPath = QStringLiteral("/home/用户/下载");
    site->record->Memo = QStringLiteral("本机测试服务器，每天备份一次。");
    f->treeView()->expandAll();
    f->selectNode(site);
    f->resize(TSiteForm::ClientWidth, TSiteForm::ClientHeight);
    grabShown(f, sibling(out, "-sitemanager.png"));

    ini.WriteString(QStringLiteral("Connect"), QStringLiteral("ID1"),
                    SealString(PackConnectRecord({QStringLiteral("127.0.0.1"), QStringLiteral("demo"),
                                                  QStringLiteral("secret"), QStringLiteral("2121"), false, {}}),
                               HistoryKey()));
    TFastConnForm quick(&ini, w.mainForm);
    quick.SetTexts();
    grabShown(&quick, sibling(out, "-quickconnect.png"));

    TPastFtpURL paste(w.mainForm);
    paste.urlEdit()->setText(QStringLiteral("ftp://demo:secret@127.0.0.1:2121/pub/"));
    grabShown(&paste, sibling(out, "-paste.png"));

    TSiteUser user(w.mainForm);
    user.field()->setText(QStringLiteral("demo"));
    grabShown(&user, sibling(out, "-siteuser.png"));
    TSitePassword password(w.mainForm);
    password.field()->setText(QStringLiteral("secret"));
    grabShown(&password, sibling(out, "-sitepassword.png"));
}

// A self-signed certificate as a small hosting company's server shows it.
platform::TlsCertificateInfo sampleCertificate()
{
    platform::TlsCertificateInfo certificate;
    certificate.subject = QStringLiteral("CN=ftp.example.com,O=Example Hosting,C=CN");
    certificate.issuer = certificate.subject;
    certificate.selfSigned = true;
    certificate.notBefore = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    certificate.notAfter = QDateTime(QDate(2027, 1, 5), QTime(8, 0), Qt::UTC);
    certificate.sha256 = QStringLiteral("3F:A2:9C:04:B7:11:5E:D0:88:6A:C3:F1:27:9B:E4:50:"
                                        "0D:6C:A8:73:1E:F5:42:B9:C0:97:2D:6E:81:F3:5A:0B");
    return certificate;
}

void renderCertificatePrompt(QWidget *parent, const QString &out)
{
    const platform::TlsCertificateInfo certificate = sampleCertificate();
    platform::TlsVerification verification;
    verification.text = QStringLiteral("self-signed certificate");
    sites::TCertificatePrompt prompt(parent);
    prompt.SetCertificate(QStringLiteral("ftp.example.com:21"), certificate, verification);
    grabShown(&prompt, sibling(out, "-certificate.png"));
}

// The states the window is left in when things go wrong (see "runend").
void renderRunEnd(mainwindow::ProgramWindows &w, const QString &out)
{
    mainwindow::TMainForm *main = w.mainForm;
    QStatusBar *bar = main->skinStatusBar();
    queue::RunOutcome lost;
    lost.sessionLost = true;
    main->ShowRunFinished(lost);
    main->showStatusAlert(ui::pick("与 ftp.example.com:2121 的连接已断开", "與 ftp.example.com:2121 的連接已斷開"));
    main->statusReconnectButton()->show();
    QApplication::processEvents();
    bar->grab().save(sibling(out, "-lost.png"));
    main->statusReconnectButton()->hide();

    main->showStatusAlert(QString());
    main->ShowRunFinished(queue::RunOutcome{});
    main->encryptionPanel()->setText(ui::pick("已加密 (TLSv1.3)", "已加密 (TLSv1.3)"));
    main->encryptionPanel()->show();
    QApplication::processEvents();
    bar->grab().save(sibling(out, "-encrypted.png"));
    main->encryptionPanel()->hide();

    queue::RunOutcome failed;
    failed.failures.append({QStringLiteral("/home/用户/下载"), QStringLiteral("/pub/软件/缺少的文件.zip"), false,
                            QStringLiteral("550 No such file or directory.")});
    failed.failures.append({QStringLiteral("/home/用户/文档/年度报告.pdf"), QStringLiteral("/incoming"), true,
                            QStringLiteral("Access denied or file not found")});
    main->ShowRunFinished(failed);
    QApplication::processEvents();
    mainwindow::TRunFailuresForm failures(failed.failures, main);
    grabShown(&failures, sibling(out, "-failures.png"));

    sites::TSiteUser user(main);
    user.SetMessage(ui::pick("127.0.0.1:2121 拒绝了登录（530 Login incorrect.）。",
                             "127.0.0.1:2121 拒絕了登錄（530 Login incorrect.）。"));
    user.field()->setText(QStringLiteral("demo"));
    user.resize(user.sizeHint().expandedTo(QSize(sites::TSitePrompt::ClientWidth, sites::TSitePrompt::ClientHeight)));
    grabShown(&user, sibling(out, "-refused.png"));

    const platform::TlsCertificateInfo certificate = sampleCertificate();
    platform::TlsVerification verification;
    verification.code = 18;
    verification.text = QStringLiteral("self-signed certificate");
    sites::TCertificatePrompt renewed(main);
    renewed.SetCertificate(QStringLiteral("ftp.example.com:21"), certificate, verification);
    renewed.SetRenewed(QStringLiteral("ftp.example.com:21"),
                       QStringLiteral("9B:E4:50:0D:6C:A8:73:1E:F5:42:B9:C0:97:2D:6E:81:F3:5A:0B:3F:A2:9C:04:B7:11:5E:D0:88:6A:C3:F1:27"));
    grabShown(&renewed, sibling(out, "-renewed.png"));

    w.setForm->setModal(false);
    w.setForm->show();
    w.setForm->findChild<QTabWidget *>(QStringLiteral("SetPages"))->setCurrentIndex(2);
    QApplication::processEvents();
    w.setForm->grab().save(sibling(out, "-transfer.png"));
    w.setForm->hide();
}

void renderQueue(mainwindow::TMainForm *main, const QString & /*out*/, bool simplified)
{
    using namespace queue;
    TQueueModel &q = *main->queueModel();
    q.append(QueueEntry::make(QStringLiteral("/home/用户/下载"), FolderMarker(), DownloadAction(),
                              QStringLiteral("/pub/软件下载").toUtf8(), StatusTransferring(simplified)));
    q.append(QueueEntry::make(QStringLiteral("/home/用户/文档/年度报告.pdf"), FormatSizeKB(1843201), UploadAction(),
                              "/incoming"));
    q.append(QueueEntry::make(QStringLiteral("/home/用户/下载"), FormatSizeKB(6114656256), DownloadAction(),
                              "/pub/ubuntu-24.04-desktop-amd64.iso", StatusFailed(simplified)));
    q.append(QueueEntry::make(QStringLiteral("/home/用户/照片"), FolderMarker(), UploadAction(), "/incoming",
                              StatusCancelled()));
    TTransferProgress *p = main->progress();
    TransferSample sample;
    sample.operation = opDownload;
    sample.localFile = QStringLiteral("/home/用户/下载/ubuntu-24.04-desktop-amd64.iso");
    p->ShowTransferStart(QStringLiteral("6114656256"), sample, 0);
    sample.bytesTransferred = 2147483648LL;
    p->Tick(sample, 4000);
    sample.bytesTransferred = 2684354560LL;
    p->Tick(sample, 5000);
    main->applyProgressView();
}

void renderQueueWindows(mainwindow::TMainForm *main, const QString &out)
{
    using namespace mainwindow;
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("年度报告.pdf"));
    QFile f(local);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(400, 'x'));
    f.close();
    queue::ResumeFacts facts;
    facts.download = true;
    facts.localFile = local;
    facts.remoteFile = QStringLiteral("年度报告.pdf").toUtf8();
    facts.serverCanResume = true;
    facts.localSize = 400;
    facts.remoteSize = 1843201;
    facts.remoteDate = "2024-01-15 14:05";
    TOverDialog over(main);
    over.Prepare(facts);
    grabShown(&over, sibling(out, "-overwrite.png"));

    TQueueInfoForm edit(main);
    edit.SetTexts();
    edit.SetEntry(QStringLiteral("/home/用户/文档/年度报告.pdf"), QStringLiteral("/incoming"), true);
    grabShown(&edit, sibling(out, "-queueedit.png"));

    TLocalDirForm chooser(main);
    chooser.SetTexts(QString());
    chooser.setShowFiles(true);
    chooser.setPath(QStringLiteral("/usr/share"));
    chooser.resize(314, 339);
    grabShown(&chooser, sibling(out, "-localdir.png"));
}

void renderLocalWindows(mainwindow::TMainForm *main, const QString &out)
{
    using namespace mainwindow;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("照片"));
    const struct { const char *name; qint64 size; } files[] = {
        {"年度报告.pdf", 1843201}, {"安装说明.txt", 812}, {"ubuntu-24.04-desktop-amd64.iso", 6114656256LL},
        {"照片/IMG_0001.jpg", 3145728}, {"照片/IMG_0002.jpg", 2621440},
    };
    for (const auto &f : files) {
        QFile file(dir.filePath(QString::fromUtf8(f.name)));
        if (file.open(QIODevice::WriteOnly))
            file.resize(f.size);
    }
    main->setLocalPath(dir.path());
    QAbstractItemView *view = main->localList()->currentView();
    pumpUntil([view] { return view->model()->rowCount(view->rootIndex()) == 4; });
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        if (index.data().toString() == QStringLiteral("年度报告.pdf"))
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    view->setFocus();
    main->grab().save(sibling(out, "-localpane.png"));

    QMenu *popup = main->popupMenu(QStringLiteral("LocalFilePopupMenu"));
    popup->popup(main->localList()->mapToGlobal(QPoint(40, 40)));
    QApplication::processEvents();
    popup->grab().save(sibling(out, "-localmenu.png"));
    QMenu *sort = main->popupMenu(QStringLiteral("LocalFileSort"));
    sort->popup(popup->mapToGlobal(QPoint(popup->width(), 0)));
    QApplication::processEvents();
    sort->grab().save(sibling(out, "-localsort.png"));
    sort->hide();
    popup->hide();

    TLocalPropertyForm one({dir.filePath(QStringLiteral("年度报告.pdf"))}, main);
    grabShown(&one, sibling(out, "-localproperty.png"));
    TLocalPropertyForm several({dir.filePath(QStringLiteral("照片")), dir.filePath(QStringLiteral("年度报告.pdf")),
                                dir.filePath(QStringLiteral("ubuntu-24.04-desktop-amd64.iso"))},
                               main);
    pumpUntil([&several] { return !several.measuring(); });
    grabShown(&several, sibling(out, "-localproperties.png"));
}

void renderRemoteWindows(mainwindow::ProgramWindows &w, const QString &out, bool withTree)
{
    using namespace mainwindow;
    TPropertyForm property(w.mainForm);
    property.SetIcon(ui::ShellFileIcon(u"pdf"));
    property.SetItemName(QStringLiteral("年度报告.pdf"));
    const bool s = ui::UseSimplified();
    property.SetTypeText(QString::fromUtf8(s ? "类型：PDF 文件" : "類型：PDF 文件"));
    property.SetLocationText(QString::fromUtf8(s ? "位置：/pub/文档" : "位置：/pub/文档"));
    property.SetSizeText(QString::fromUtf8(s ? "大小：1843201 字节" : "大小：1843201 字節"));
    property.SetDateText(QString::fromUtf8("日期：2024-01-15 14:05"));
    property.SetPermissionText(QStringLiteral("-rw-r--r--"));
    property.Prepare();
    grabShown(&property, sibling(out, "-property.png"));

    if (!withTree)
        return;
    TRemoteDirForm *chooser = w.remoteDirForm;
    chooser->Prepare();
    chooser->resize(TRemoteDirForm::ClientWidth, TRemoteDirForm::ClientHeight);
    chooser->tree()->expandAll();
    grabShown(chooser, sibling(out, "-remotedir.png"));
}

void renderServiceWindows(mainwindow::TMainForm *main, const QString &out)
{
    using namespace services;
    const bool s = ui::UseSimplified();
    TUpdateForm update(UpdateEnvironment{}, main);
    update.startButton()->setEnabled(false);
    update.bar(0)->setValue(100);
    update.bar(0)->setFormat(QString::fromUtf8(s ? "检测网络配置...成功√" : "檢測網絡配置...成功√"));
    update.bar(1)->setValue(100);
    update.bar(1)->setFormat(QString::fromUtf8(s ? "获取升级信息...成功√" : "獲取升級信息...成功√"));
    update.bar(2)->setValue(45);
    update.bar(2)->setFormat(QString::fromUtf8(s ? "正在获取升级文件... %p%" : "正在獲取升級文件... %p%"));
    grabShown(&update, sibling(out, "-update.png"));

    TSendUserInfo feedback(QUrl(), main);
    feedback.titleBox()->setCurrentIndex(2);
    feedback.emailEdit()->setText(QStringLiteral("user@example.com"));
    feedback.textEdit()->setPlainText(QString::fromUtf8(s ? "你好，\n传送大文件时能否显示剩余时间？\n谢谢！"
                                                          : "你好，\n傳送大文件時能否顯示剩餘時間？\n謝謝！"));
    grabShown(&feedback, sibling(out, "-feedback.png"));

    THelpForm help(main->narrowScreen(), main->currentFace(), main);
    grabShown(&help, sibling(out, "-help.png"));

    TAboutOur about(main);
    grabShown(&about, sibling(out, "-about.png"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: screenshot WIDTH HEIGHT s|t 1|2 OUT.png [settings] [session] [sites] [listing] [icons] [queue] [remote] [local] [services] [cert] [small] [runend]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QSize screen(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    const bool simplified = QString::fromLocal8Bit(argv[3]) == QLatin1String("s");
    const int face = QString::fromLocal8Bit(argv[4]).toInt();
    const QString out = QString::fromLocal8Bit(argv[5]);
    bool withRemote = false;
    bool withCertificate = false;
    bool withSettings = false, withSession = false, withSites = false, withListing = false, withIcons = false;
    bool withLocal = false, withServices = false;
    bool withQueue = false, small = false, withRunEnd = false;
    for (int i = 6; i < argc; ++i) {
        withSettings |= qstrcmp(argv[i], "settings") == 0;
        withSession |= qstrcmp(argv[i], "session") == 0;
        withSites |= qstrcmp(argv[i], "sites") == 0;
        withCertificate |= qstrcmp(argv[i], "cert") == 0;
        withListing |= qstrcmp(argv[i], "listing") == 0;
        withIcons |= qstrcmp(argv[i], "icons") == 0;
        withQueue |= qstrcmp(argv[i], "queue") == 0;
        small |= qstrcmp(argv[i], "small") == 0;
        withRemote |= qstrcmp(argv[i], "remote") == 0;
        withLocal |= qstrcmp(argv[i], "local") == 0;
        withServices |= qstrcmp(argv[i], "services") == 0;
        withRunEnd |= qstrcmp(argv[i], "runend") == 0;
    }

    QTemporaryDir home;
    platform::ProfileFile ini(home.filePath(QStringLiteral("Config.ini")));
    ini.WriteBool(QStringLiteral("Load"), QStringLiteral("SimpleLanguage"), simplified);
    ini.WriteInteger(QStringLiteral("Load"), QStringLiteral("FACE"), face);
    ini.WriteString(QStringLiteral("Load"), QStringLiteral("LocalPath"), QStringLiteral("/usr/share"));

    mainwindow::ProgramWindows w = mainwindow::CreateProgramWindows({ini.fileName(), screen});
    mainwindow::TMainForm *main = w.mainForm;
    main->show();
    main->setWindowState(Qt::WindowNoState);
    main->resize(screen);
    if (small)
        main->resize(main->minimumSize());

    QTemporaryDir serverRoot;
    QProcess server;
    if (withListing) {
        // A listing as a Chinese server gives it: UTF-8 and GBK names, links.
        TMFtpFileInfoList folders, files;
        auto folder = [&](const QByteArray &name, const char *date, const char *link = "") {
            folders.Add(name, "drwxr-xr-x", date, "4096", link, "ftp", "ftp", "");
        };
        auto file = [&](const QByteArray &name, const char *size, const char *date, const char *link = "") {
            files.Add(name, link[0] ? "lrwxrwxrwx" : "-rw-r--r--", date, size, link, "ftp", "ftp", "");
        };
        folder("pub", "2024-03-01 09:12");
        folder("incoming", "2024-05-20 18:40");
        folder(QStringLiteral("软件下载").toUtf8(), "2023-11-11 11:11");
        folder(platform::toGbk(QStringLiteral("文档资料")), "2022-08-08 08:00");
        folder("mirror", "2024-06-01 00:00", "/srv/mirror");
        file("README.txt", "2310", "2024-06-02 10:30");
        file(QStringLiteral("年度报告.pdf").toUtf8(), "1843201", "2024-01-15 14:05");
        file(platform::toGbk(QStringLiteral("会议纪要.doc")), "48640", "2023-12-29 16:20");
        file("ubuntu-24.04-desktop-amd64.iso", "6114656256", "2024-04-25 12:00");
        file("backup-2024.tar.gz", "5368709120", "2024-06-30 23:59");
        file("photo_0001.jpg", "3145728", "2024-02-14 07:30");
        file("install.sh", "812", "2024-05-05 05:05");
        file("latest.zip", "0", "2024-06-30 23:59", "backup-2024.zip");
        file(QStringLiteral("音乐/歌曲.mp3").toUtf8().replace('/', '_'), "5242880", "2021-07-01 20:00");
        file("movie.mkv", "1073741824", "2020-10-10 10:10");
        main->remoteList()->LoadLists(folders, files);
    }
    if (withIcons)
        main->setRemoteViewStyle(0);
    if (withQueue)
        renderQueue(main, out, simplified);

    int rc = 0;
    if (withSession) {
        const quint16 port = startServer(server, serverRoot.path());
        if (port == 0) {
            std::fprintf(stderr, "screenshot: the test FTP server did not start\n");
            return 1;
        }
        if (!runSession(main->MFtp1(), port)) {
            std::fprintf(stderr, "screenshot: the session did not complete\n");
            rc = 1;
        }
    }

    QTimer::singleShot(300, [&] {
        if (withRunEnd)
            renderRunEnd(w, out);
        if (!main->grab().save(out))
            rc = 1;
        QString remote = out;
        remote.replace(QLatin1String(".png"), QLatin1String("-remote.png"));
        main->remoteList()->grab().save(remote);
        if (withQueue)
            renderQueueWindows(main, out);
        if (withRemote)
            renderRemoteWindows(w, out, withSession);
        if (withLocal)
            renderLocalWindows(main, out);
        if (withServices)
            renderServiceWindows(main, out);
        if (withCertificate)
            renderCertificatePrompt(main, out);
        if (withSites) {
            renderSiteWindows(w, ini, out);
            app.quit();
            return;
        }
        if (withSettings) {
            w.setForm->setModal(false);
            w.setForm->resize(sites::TSetForm::MenuClientWidth, sites::TSetForm::MenuClientHeight);
            w.setForm->show();
            QTimer::singleShot(200, [&] {
                QString name = out;
                name.replace(QLatin1String(".png"), QLatin1String("-settings.png"));
                w.setForm->grab().save(name);
                app.quit();
            });
            return;
        }
        app.quit();
    });
    app.exec();
    delete main;
    if (server.state() != QProcess::NotRunning) {
        server.closeWriteChannel();
        if (!server.waitForFinished(3000))
            server.kill();
    }
    return rc;
}
