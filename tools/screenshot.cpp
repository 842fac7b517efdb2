// Renders the main window as it starts on a given screen, in a given
// language and skin, with a few sample log lines and queue entries, and
// saves the picture:  screenshot WIDTH HEIGHT s|t 1|2 OUT.png [settings]
// With "settings" as the last argument the settings window is rendered too
// (OUT-settings.png); with "sites" the site manager, quick connect and paste
// windows (OUT-sitemanager.png, OUT-quickconnect.png, OUT-paste.png).
#include "mainwindow/Startup.h"
#include "platform/AppPaths.h"
#include "platform/ProfileFile.h"
#include "sites/ConnectHistory.h"
#include "sites/PastURL.h"
#include "sites/Seal.h"
#include "sites/SetWindow.h"
#include "sites/SiteConnect.h"
#include "sites/SiteManage.h"
#include "views/FtpMsg.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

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
    site->record->Password = SealString(QStringLiteral("secret"), SiteBookKey());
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
                                                  QStringLiteral("secret"), QStringLiteral("2121"), false}),
                               HistoryKey()));
    TFastConnForm quick(&ini, w.mainForm);
    quick.SetTexts();
    grabShown(&quick, sibling(out, "-quickconnect.png"));

    TPastFtpURL paste(w.mainForm);
    paste.urlEdit()->setText(QStringLiteral("ftp://demo:secret@127.0.0.1:2121/pub/"));
    grabShown(&paste, sibling(out, "-paste.png"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: screenshot WIDTH HEIGHT s|t 1|2 OUT.png [settings]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QSize screen(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    const bool simplified = QString::fromLocal8Bit(argv[3]) == QLatin1String("s");
    const int face = QString::fromLocal8Bit(argv[4]).toInt();
    const QString out = QString::fromLocal8Bit(argv[5]);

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

    using namespace views;
    TMFtpMessenger *log = main->messenger();
    log->AddMessage(QStringLiteral("Connected to 127.0.0.1 waiting for welcome message\r\n"), mkStatus);
    log->AddMessage(QStringLiteral("220 pyftpdlib ready.\r\n"), mkReply);
    log->AddMessage(QStringLiteral("USER demo"), mkCommand);
    log->AddMessage(QStringLiteral("331 Username ok, send password.\r\n"), mkReply);
    log->AddMessage(QStringLiteral("PASS (want to know) :-P"), mkCommand);
    log->AddMessage(QStringLiteral("230 Login successful.\r\n"), mkReply);
    log->AddMessage(QStringLiteral("Login successful\r\n"), mkStatus);
    log->AddMessage(QStringLiteral("PASV"), mkCommand);
    log->AddMessage(QStringLiteral("227 Entering Passive Mode (127,0,0,1,171,205).\r\n"), mkReply);
    log->AddMessage(QStringLiteral("LIST"), mkCommand);
    log->AddMessage(QStringLiteral("226 Transfer complete.\r\n"), mkReply);
    log->AddMessage(QStringLiteral("Connection timed out\r\n"), mkError);
    auto *q = main->queueList();
    q->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("/home/用户/文档/年度报告.txt"), QStringLiteral("12 KB"),
                                            QStringLiteral("==>"), QStringLiteral("/上传/年度报告.txt"), QString()}));
    q->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("/home/用户/图片"), QStringLiteral("文件夹"),
                                            QStringLiteral("<=="), QStringLiteral("/pub/软件"), QString()}));

    int rc = 0;
    QTimer::singleShot(300, [&] {
        if (!main->grab().save(out))
            rc = 1;
        if (argc > 6 && QString::fromLocal8Bit(argv[6]) == QLatin1String("sites")) {
            renderSiteWindows(w, ini, out);
            app.quit();
            return;
        }
        if (argc > 6) {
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
    return rc;
}
