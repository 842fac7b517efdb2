// The main window over TLS against the real server: the certificate dialog,
// the remembered certificate, and the warning for a changed one.

#include "engine/TMFtp.h"
#include "mainwindow/Main.h"
#include "mainwindow/Startup.h"
#include "platform/CertificateTrust.h"
#include "sites/CertificatePrompt.h"
#include "sites/PastURL.h"
#include "sites/SiteConnect.h"
#include "ui/MessageBoxes.h"

#include "../support/EventLoopWait.h"
#include "../support/PrintQString.h"
#include "../support/PyFtpdServer.h"
#include "../support/TlsTestKit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace mainwindow;
using testsupport::PyFtpdServer;
using testsupport::waitUntil;

namespace {

class MainTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("BRAMBLEWAY_HOME", dir.path().toLocal8Bit());
        certificate = testsupport::makeSelfSignedCertificate(QStringLiteral("localhost"));
        const QString pem = dir.filePath(QStringLiteral("server.pem"));
        ASSERT_TRUE(certificate.writePemFile(pem));
        server = std::make_unique<PyFtpdServer>(
            QStringList {QStringLiteral("--tls"), QStringLiteral("explicit"), QStringLiteral("--cert"), pem});
        ASSERT_TRUE(server->isRunning()) << server->errors().toStdString();
        ui::SetMessageBoxHook([this](ui::MessageKind kind, const QString &text) {
            boxes << text;
            return kind == ui::MessageKind::Warning ? viewRenewed : true;
        });
        windows = CreateProgramWindows({dir.filePath(QStringLiteral("Config.ini")), QSize(1024, 768)});
        main.reset(windows.mainForm);
        main->MFtp1()->SetRetries(0);
        main->MFtp1()->SetRetryInterval(0);
        // Answers the certificate dialog when it comes up.
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto *prompt = qobject_cast<sites::TCertificatePrompt *>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            shownFingerprints << prompt->fingerprintLabel()->text().replace(QLatin1Char('\n'), QLatin1Char(':'));
            trustTexts << prompt->trustButton()->text();
            (trust ? prompt->trustButton() : prompt->refuseButton())->click();
        });
        poll.start();
    }
    void TearDown() override
    {
        poll.stop();
        if (main && main->MFtp1()->Connected())
            main->MFtp1()->Close();
        main.reset();
        ui::SetMessageBoxHook({});
        qunsetenv("BRAMBLEWAY_HOME");
    }

    QString Fingerprint() const { return platform::TlsCertificateInfo::fromDer(certificate.der).sha256; }

    // Remembers another fingerprint than the server's for its host and
    // port, as after the server renewed its certificate; returns it.
    QString TrustAnotherCertificate()
    {
        const QString old = (Fingerprint().startsWith(QLatin1String("AA")) ? QStringLiteral("BB:") : QStringLiteral("AA:"))
                            + Fingerprint().mid(3);
        platform::CertificateTrustStore store;
        EXPECT_TRUE(store.load());
        store.remember(QStringLiteral("127.0.0.1"), server->port(), old);
        EXPECT_TRUE(store.save());
        return old;
    }

    void Connect()
    {
        sites::PastedURL url;
        const QString address = QStringLiteral("ftpes://user:pass@127.0.0.1:%1/").arg(server->port());
        ASSERT_EQ(sites::ParsePastedURL(address, &url), sites::PasteResult::Ok);
        main->ConnectToSite(sites::PastedConnectRequest(url));
    }
    bool WaitOver()
    {
        const TMFtp *f = main->MFtp1();
        return waitUntil([f] { return (f->LoggedIn() && !f->Busy()) || (!f->Connecting() && !f->Connected()); },
                         15000);
    }

    QTemporaryDir dir;
    testsupport::TestCertificate certificate;
    std::unique_ptr<PyFtpdServer> server;
    ProgramWindows windows;
    std::unique_ptr<TMainForm> main;
    QTimer poll;
    bool trust = true;
    bool viewRenewed = false; // the answer to the changed-certificate warning
    QStringList shownFingerprints;
    QStringList trustTexts;
    QStringList boxes;
};

} // namespace

TEST_F(MainTls, UnknownCertificateIsShownOnceTrustedAndRemembered)
{
    Connect();
    ASSERT_TRUE(WaitOver());
    EXPECT_TRUE(main->MFtp1()->LoggedIn());
    EXPECT_EQ(shownFingerprints, QStringList {Fingerprint()});
    // The status bar says the session is encrypted.
    EXPECT_TRUE(main->encryptionPanel()->isVisibleTo(main.get()));
    EXPECT_TRUE(main->encryptionPanel()->text().startsWith(QStringLiteral("已加密 (TLSv1."))) << main->encryptionPanel()->text().toStdString();
    platform::CertificateTrustStore store;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.fingerprint(QStringLiteral("127.0.0.1"), server->port()), Fingerprint());

    main->MFtp1()->Quit();
    ASSERT_TRUE(waitUntil([&] { return !main->MFtp1()->Connected() && !main->MFtp1()->Busy(); }, 10000));
    QCoreApplication::sendPostedEvents(main->MFtp1());
    EXPECT_FALSE(main->encryptionPanel()->isVisibleTo(main.get()));
    Connect();
    ASSERT_TRUE(WaitOver());
    EXPECT_TRUE(main->MFtp1()->LoggedIn());
    EXPECT_EQ(shownFingerprints.size(), 1); // not asked again
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainTls, RefusedCertificateEndsTheLoginAndIsNotRemembered)
{
    trust = false;
    Connect();
    ASSERT_TRUE(WaitOver());
    EXPECT_FALSE(main->MFtp1()->LoggedIn());
    EXPECT_EQ(shownFingerprints.size(), 1);
    EXPECT_FALSE(QFile::exists(platform::trustedCertificatesPath()));
}

// Refusing to look at the new certificate (the default) leaves it refused.
TEST_F(MainTls, ChangedCertificateIsRefusedWithAWarningAndNoQuestion)
{
    const QString old = TrustAnotherCertificate();

    Connect();
    ASSERT_TRUE(WaitOver());
    ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }, 5000));
    EXPECT_FALSE(main->MFtp1()->LoggedIn());
    EXPECT_TRUE(shownFingerprints.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(old)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(Fingerprint())) << boxes[0].toStdString();
}

// A renewed certificate: after the warning the user looks at it, trusts it
// in place of the old one, and the login is tried again and succeeds;
// nothing is edited by hand.
TEST_F(MainTls, RenewedCertificateCanBeTrustedInPlaceOfTheOld)
{
    const QString old = TrustAnotherCertificate();
    platform::CertificateTrustStore store;
    ASSERT_TRUE(store.load());
    store.remember(QStringLiteral("other.example"), 21, old);
    ASSERT_TRUE(store.save());
    viewRenewed = true;

    Connect();
    ASSERT_TRUE(waitUntil([&] { return main->MFtp1()->LoggedIn() && !main->MFtp1()->Busy(); }, 15000))
        << boxes.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(old)) << boxes[0].toStdString();
    EXPECT_EQ(shownFingerprints, QStringList {Fingerprint()});
    EXPECT_EQ(trustTexts, QStringList {QStringLiteral("信任新证书")});
    platform::CertificateTrustStore after;
    ASSERT_TRUE(after.load());
    EXPECT_EQ(after.fingerprint(QStringLiteral("127.0.0.1"), server->port()), Fingerprint());
    EXPECT_EQ(after.fingerprint(QStringLiteral("other.example"), 21), old) << "other servers keep theirs";
}

// Looking at it and refusing there keeps the old one.
TEST_F(MainTls, RenewedCertificateRefusedInItsDialogKeepsTheOld)
{
    const QString old = TrustAnotherCertificate();
    viewRenewed = true;
    trust = false;

    Connect();
    ASSERT_TRUE(WaitOver());
    ASSERT_TRUE(waitUntil([&] { return !shownFingerprints.isEmpty(); }, 5000));
    testsupport::drainEvents();
    EXPECT_FALSE(main->MFtp1()->LoggedIn());
    EXPECT_FALSE(main->MFtp1()->Connecting());
    platform::CertificateTrustStore after;
    ASSERT_TRUE(after.load());
    EXPECT_EQ(after.fingerprint(QStringLiteral("127.0.0.1"), server->port()), old);
}
