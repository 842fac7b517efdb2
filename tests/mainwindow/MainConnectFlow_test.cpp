// Connecting for real: every way of connecting against the pyftpdlib server,
// the credential prompts, reconnect, disconnect and what a session's end
// leaves behind.

#include "engine/TMFtp.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/Main.h"
#include "queue/QueueModel.h"
#include "mainwindow/Startup.h"
#include "platform/AppPaths.h"
#include "platform/HostLookup.h"
#include "sites/FtpSitePrompt.h"
#include "sites/SiteManage.h"
#include "sites/SiteTree.h"
#include "ui/MessageBoxes.h"
#include "views/FtpMsg.h"

#include "../support/EventLoopWait.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"
#include "../support/ScriptedFtpServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace mainwindow;
using testsupport::PyFtpdServer;
using testsupport::waitUntil;

namespace {

// Answers the credential prompts as they come up: each step names the prompt
// it expects and gives the text to type, or nothing for Cancel.
class PromptAnswers
{
public:
    struct Step
    {
        QString prompt;
        std::optional<QString> text;
    };

    explicit PromptAnswers(QList<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    QStringList seen;

private:
    void poll()
    {
        auto *prompt = qobject_cast<sites::TSitePrompt *>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        seen << prompt->objectName();
        if (steps_.isEmpty() || steps_.first().prompt != prompt->objectName()) {
            prompt->reject();
            return;
        }
        const Step step = steps_.takeFirst();
        if (step.text) {
            prompt->field()->setText(*step.text);
            prompt->okButton()->click();
        } else {
            prompt->cancelButton()->click();
        }
    }

    QList<Step> steps_;
    QTimer timer_;
};

class ConnectFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("BRAMBLEWAY_HOME", dir.path().toLocal8Bit());
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        QDir(server.root()).mkpath(QStringLiteral("sub/deeper"));
        ui::SetMessageBoxHook([this](ui::MessageKind, const QString &text) {
            questions << text;
            return answerYes;
        });
    }
    void TearDown() override
    {
        ui::SetMessageBoxHook({});
        platform::HostLookup::setFixedHosts({});
        qunsetenv("BRAMBLEWAY_HOME");
    }

    std::unique_ptr<TMainForm> open()
    {
        windows = CreateProgramWindows({dir.filePath(QStringLiteral("Config.ini")), QSize(1024, 768)});
        std::unique_ptr<TMainForm> main(windows.mainForm);
        main->MFtp1()->SetRetries(0);
        main->MFtp1()->SetRetryInterval(0);
        return main;
    }

    // Runs `step` on the modal window the next command opens.
    static void whenModal(std::function<void(QWidget *)> step)
    {
        QTimer::singleShot(0, [step] {
            if (QWidget *w = QApplication::activeModalWidget())
                step(w);
        });
    }

    static bool waitLoggedIn(TMainForm &main)
    {
        return waitUntil([&] { return main.MFtp1()->LoggedIn() && !main.MFtp1()->Busy(); }, 5000);
    }
    static bool waitIdle(TMainForm &main)
    {
        const TMFtp *f = main.MFtp1();
        return waitUntil([f] { return !f->Connected() && !f->Connecting() && !f->Retrying() && !f->Busy(); }, 5000);
    }

    static std::string log(const TMainForm &main)
    {
        QString out;
        for (int i = 0; i < main.messenger()->count(); ++i)
            out += main.messenger()->LineText(i) + QLatin1Char('\n');
        return out.toStdString();
    }

    void quickConnect(TMainForm &main, const QString &user, const QString &password)
    {
        const QString port = QString::number(server.port());
        whenModal([=](QWidget *m) {
            m->findChild<QComboBox *>(QStringLiteral("SiteServer"))->setEditText(QStringLiteral("127.0.0.1"));
            m->findChild<QLineEdit *>(QStringLiteral("SitePort"))->setText(port);
            m->findChild<QLineEdit *>(QStringLiteral("SiteUserName"))->setText(user);
            m->findChild<QLineEdit *>(QStringLiteral("SitePassword"))->setText(password);
            m->findChild<QCheckBox *>(QStringLiteral("AutoSavePassword"))->setChecked(true);
            m->findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
        });
        main.toolButton(QStringLiteral("RemoteFileToolConnect"))->click();
    }

    QTemporaryDir dir;
    PyFtpdServer server;
    ProgramWindows windows;
    QStringList questions;
    bool answerYes = true;
};

} // namespace

TEST_F(ConnectFlow, SiteManagerConnectsAnonymouslyToTheSitesFolder)
{
    auto main = open();
    sites::TSiteForm *f = windows.siteForm;
    sites::TSiteNode *site = f->AddSiteEntry(f->tree()->firstNode(), false, QStringLiteral("demo"));
    site->record->ServerName = QStringLiteral("ftp://127.0.0.1");
    site->record->AnonymityLogon = true;
    site->record->Port = QString::number(server.port());
    site->record->RemotePath = QStringLiteral("/sub");
    f->selectNode(site);
    whenModal([](QWidget *m) { m->findChild<QPushButton *>(QStringLiteral("ConnectSite"))->click(); });
    main->action(QStringLiteral("mmiSiteManage"))->trigger();

    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    const TMFtp *ftp = main->MFtp1();
    EXPECT_EQ(ftp->Server(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(ftp->Anonymous());
    EXPECT_EQ(ftp->Username(), QStringLiteral("anonymous"));
    EXPECT_EQ(ftp->CurrentDirectory(), QByteArray("/sub"));
    EXPECT_EQ(main->remoteFolderBox()->count(), 1);
    EXPECT_EQ(main->remoteFolderBox()->currentText(), QStringLiteral("/sub"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("BramblewayFTP软件 [127.0.0.1]"));
}

TEST_F(ConnectFlow, QuickConnectLogsInAndItsHistorySurvivesARestart)
{
    {
        auto main = open();
        quickConnect(*main, QStringLiteral("user"), QStringLiteral("pass"));
        ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
        EXPECT_FALSE(main->MFtp1()->Anonymous());
        EXPECT_EQ(main->MFtp1()->CurrentDirectory(), QByteArray("/"));
        main->close();
    }
    auto main = open();
    whenModal([](QWidget *m) {
        auto *box = m->findChild<QComboBox *>(QStringLiteral("SiteServer"));
        ASSERT_EQ(box->count(), 1);
        box->setEditText(box->itemText(0));
        m->findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    });
    main->toolButton(QStringLiteral("RemoteFileToolConnect"))->click();
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    EXPECT_EQ(main->MFtp1()->Username(), QStringLiteral("user"));
    EXPECT_EQ(main->MFtp1()->Port(), server.port());
}

TEST_F(ConnectFlow, PastedAddressLogsInToItsPath)
{
    auto main = open();
    main->MFtp1()->SetInitialDirectory("/elsewhere");
    const QString url = QStringLiteral("ftp://user:pass@127.0.0.1:%1/sub/deeper").arg(server.port());
    whenModal([url](QWidget *m) {
        auto *edit = m->findChild<QLineEdit *>(QStringLiteral("URLEdit"));
        edit->setText(url);
        emit edit->returnPressed();
    });
    main->action(QStringLiteral("mmiPastURL"))->trigger();
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    EXPECT_EQ(main->MFtp1()->Username(), QStringLiteral("user"));
    EXPECT_EQ(main->MFtp1()->CurrentDirectory(), QByteArray("/sub/deeper"));
}

TEST_F(ConnectFlow, CommandLineAddressLogsInToItsPath)
{
    // As a browser hands a link over: percent-encoded, here a folder with a
    // Chinese name and a blank; and as typed, with blanks around it.
    const QString folder = QStringLiteral("/sub/中文 目录");
    ASSERT_TRUE(QDir(server.root()).mkpath(folder.mid(1)));
    const QString port = QString::number(server.port());
    const struct
    {
        QString address;
        QByteArray folder;
        bool anonymous;
    } cases[] = {
        {"ftp://127.0.0.1:" + port + "/sub/%E4%B8%AD%E6%96%87%20%E7%9B%AE%E5%BD%95", folder.toUtf8(), true},
        {" ftp://user:pass@127.0.0.1:" + port + "/sub/deeper\n", "/sub/deeper", false},
    };
    for (const auto &c : cases) {
        auto main = open();
        main->show();
        CommandLine options;
        options.address = c.address;
        EXPECT_FALSE(StartFromCommandLine(*main, options));
        ASSERT_TRUE(waitLoggedIn(*main)) << c.address.toStdString() << "\n" << log(*main);
        EXPECT_EQ(main->MFtp1()->Anonymous(), c.anonymous);
        EXPECT_EQ(main->MFtp1()->CurrentDirectory(), c.folder) << log(*main);
        main->close();
    }
}

TEST_F(ConnectFlow, RefusedPasswordAsksUserThenPasswordAndLogsIn)
{
    auto main = open();
    PromptAnswers answers({{QStringLiteral("TSiteUser"), QStringLiteral("user")},
                           {QStringLiteral("TSitePassword"), QStringLiteral("pass")}});
    quickConnect(*main, QStringLiteral("user"), QStringLiteral("wrong"));
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    EXPECT_EQ(answers.seen, (QStringList{QStringLiteral("TSiteUser"), QStringLiteral("TSitePassword")}));
    EXPECT_EQ(main->MFtp1()->Password(), QStringLiteral("pass"));
    // The refusal is in the log as an error line with the server's words.
    bool refusal = false;
    for (int i = 0; i < main->messenger()->count(); ++i)
        refusal = refusal || main->messenger()->LineText(i).contains(QStringLiteral("【错误】530"));
    EXPECT_TRUE(refusal) << log(*main);
}

TEST_F(ConnectFlow, CancellingAPromptLeavesTheEngineIdle)
{
    for (const char *cancelled : {"TSiteUser", "TSitePassword"}) {
        SCOPED_TRACE(cancelled);
        testsupport::ScriptedFtpServer scripted;
        scripted.scriptStandardSession();
        scripted.setReply("PASS", "530 Login incorrect.\r\n");
        auto main = open();
        QList<PromptAnswers::Step> steps;
        if (QLatin1String(cancelled) == QLatin1String("TSitePassword"))
            steps << PromptAnswers::Step{QStringLiteral("TSiteUser"), QStringLiteral("other")};
        steps << PromptAnswers::Step{QLatin1String(cancelled), std::nullopt};
        PromptAnswers answers(steps);
        main->MFtp1()->SetServer(QStringLiteral("127.0.0.1"));
        main->MFtp1()->SetPort(scripted.port());
        main->MFtp1()->Login();
        ASSERT_TRUE(waitUntil([&] { return answers.seen.contains(QLatin1String(cancelled)); })) << log(*main);
        ASSERT_TRUE(waitIdle(*main)) << log(*main);
        // The connection is gone at the server's end too, and nothing the
        // end of the session queued starts another.
        ASSERT_TRUE(waitUntil([&] { return !scripted.clientConnected(); })) << log(*main);
        testsupport::drainEvents();
        EXPECT_EQ(scripted.connectionCount(), 1);
        EXPECT_FALSE(main->MFtp1()->Connecting());
        EXPECT_FALSE(main->MFtp1()->Retrying());
        EXPECT_EQ(main->windowTitle(), QStringLiteral("BramblewayFTP软件"));
    }
}

TEST_F(ConnectFlow, ReconnectReturnsToTheOpenFolder)
{
    auto main = open();
    quickConnect(*main, QStringLiteral("user"), QStringLiteral("pass"));
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    main->MFtp1()->SetAsynchronous(false);
    main->MFtp1()->ChangeDirectory("/sub/deeper");
    main->MFtp1()->SetAsynchronous(true);
    ASSERT_EQ(main->MFtp1()->CurrentDirectory(), QByteArray("/sub/deeper"));
    ASSERT_TRUE(waitUntil([&] { return main->remoteFolderBox()->count() == 2; })) << log(*main);
    EXPECT_EQ(main->remoteFolderBox()->itemText(0), QStringLiteral("/sub/deeper"));

    main->toolButton(QStringLiteral("RemoteFileToolReConnect"))->click();
    ASSERT_TRUE(waitUntil([&] { return main->MFtp1()->Connecting(); })) << log(*main);
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    EXPECT_EQ(main->MFtp1()->CurrentDirectory(), QByteArray("/sub/deeper"));
    EXPECT_EQ(main->remoteFolderBox()->count(), 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_NE(log(*main).find("【状态】重新连接"), std::string::npos) << log(*main);
}

TEST_F(ConnectFlow, ConnectingWhileConnectedAsksFirst)
{
    auto main = open();
    quickConnect(*main, QStringLiteral("user"), QStringLiteral("pass"));
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);

    answerYes = false;
    sites::ConnectRequest request;
    request.anonymous = true;
    request.server = QStringLiteral("127.0.0.1");
    request.port = server.port();
    main->ConnectToSite(request);
    EXPECT_EQ(questions, QStringList{QStringLiteral("   是否断开当前连接？")});
    EXPECT_TRUE(main->MFtp1()->Connected());
    EXPECT_FALSE(main->MFtp1()->Anonymous());

    answerYes = true;
    main->ConnectToSite(request);
    EXPECT_EQ(questions.size(), 2);
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    EXPECT_TRUE(main->MFtp1()->Anonymous());
}

TEST_F(ConnectFlow, DisconnectEndsTheSessionAndClearsItsTraces)
{
    auto main = open();
    // A host name shows upper-cased in the caption.
    platform::HostLookup::setFixedHosts({{QStringLiteral("demo.host"), 0x7F000001u}});
    sites::ConnectRequest request;
    request.server = QStringLiteral("ftp://demo.host");
    request.port = server.port();
    request.userName = QStringLiteral("user");
    request.password = QStringLiteral("pass");
    main->ConnectToSite(request);
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("BramblewayFTP软件 [DEMO.HOST]"));

    QFile cached(platform::cacheFolder() + QStringLiteral("/127.0.0.1.cachef"));
    ASSERT_TRUE(QDir().mkpath(platform::cacheFolder() + QStringLiteral("/keep")));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.close();
    main->queueModel()->append(queue::QueueEntry::make(QStringLiteral("/tmp"), QStringLiteral("1 KB"),
                                                       queue::UploadAction(), "/"));

    main->action(QStringLiteral("mmiDisConnect"))->trigger();
    ASSERT_TRUE(waitIdle(*main)) << log(*main);
    ASSERT_TRUE(waitUntil([&] { return main->windowTitle() == QStringLiteral("BramblewayFTP软件"); }));
    EXPECT_EQ(main->remoteFolderBox()->count(), 0);
    EXPECT_TRUE(main->remoteFolderBox()->currentText().isEmpty());
    EXPECT_EQ(main->queueModel()->count(), 0); // the user ended the session
    EXPECT_TRUE(main->MFtp1()->InitialDirectory().isEmpty());
    EXPECT_FALSE(cached.exists());
    EXPECT_TRUE(QDir(platform::cacheFolder() + QStringLiteral("/keep")).exists());
}

// Browsing in the remote list: Enter on a folder enters it (also one with a
// Chinese name), the up button and Backspace go back, the folder box takes a
// folder it has shown.
TEST_F(ConnectFlow, RemoteListEntersFoldersAndGoesBack)
{
    QDir(server.root()).mkpath(QStringLiteral("文档/年度"));
    auto main = open();
    main->show();
    quickConnect(*main, QStringLiteral("user"), QStringLiteral("pass"));
    ASSERT_TRUE(waitLoggedIn(*main)) << log(*main);
    TMFtp *ftp = main->MFtp1();
    auto *model = main->remoteModel();
    auto rowOf = [&](const QByteArray &name) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(views::TMFtpListModel::RemoteNameRole).toByteArray() == name)
                return row;
        return -1;
    };
    auto enter = [&](const QByteArray &name) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.constData() << log(*main);
        QAbstractItemView *view = main->remoteList()->currentView();
        view->setFocus();
        view->setCurrentIndex(model->index(row, 0));
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !ftp->Busy(); }, 5000));
    };
    ASSERT_TRUE(waitUntil([&] { return rowOf("sub") >= 0; }, 5000)) << log(*main);

    enter(QStringLiteral("文档").toUtf8());
    EXPECT_EQ(ftp->CurrentDirectory(), QStringLiteral("/文档").toUtf8());
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("年度").toUtf8()) >= 0; }, 5000)) << log(*main);
    EXPECT_EQ(main->remoteFolderBox()->currentText(), QStringLiteral("/文档"));

    main->toolButton(QStringLiteral("RemoteFileToolGoUp"))->click();
    ASSERT_TRUE(waitUntil([&] { return !ftp->Busy() && ftp->CurrentDirectory() == "/"; }, 5000)) << log(*main);
    ASSERT_TRUE(waitUntil([&] { return rowOf("sub") >= 0; }, 5000)) << log(*main);

    enter("sub");
    EXPECT_EQ(ftp->CurrentDirectory(), "/sub");
    QTest::keyClick(main->remoteList()->currentView(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return !ftp->Busy() && ftp->CurrentDirectory() == "/"; }, 5000)) << log(*main);

    // Back to a folder shown before, from the folder box's history, right
    // after the last change (the listing of "/" came from the cache).
    const int at = main->remoteFolderBox()->findText(QStringLiteral("/文档"));
    ASSERT_GE(at, 0);
    emit main->remoteFolderBox()->textActivated(QStringLiteral("/文档"));
    ASSERT_TRUE(waitUntil([&] { return !ftp->Busy() && ftp->CurrentDirectory() == QStringLiteral("/文档").toUtf8(); },
                          5000)) << log(*main);
    EXPECT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("年度").toUtf8()) >= 0; }, 5000)) << log(*main);
}
