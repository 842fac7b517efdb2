/*
 * These tests drive TCertificatePrompt and its helper functions, finding labels by object name.
 * The interface language is global state set with ui::SetUseSimplified, so tests that switch it
 * set simplified again at the end for the tests that follow. Ask runs the dialog modally, so each
 * answer is given by a zero-delay QTimer that fires inside its event loop. The server's texts are
 * checked to appear unchanged and as plain text.
 */
#include "sites/CertificatePrompt.h"
#include "ui/Language.h"

#include "../support/PrintQString.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sites;

namespace {

// A certificate with a fixed subject, issuer, UTC validity period and a fingerprint of 32
// colon-separated hex pairs.
platform::TlsCertificateInfo SampleCertificate()
{
    platform::TlsCertificateInfo c;
    c.subject = QStringLiteral("CN=ftp.example.org,O=Example");
    c.issuer = QStringLiteral("CN=Example CA");
    c.notBefore = QDateTime(QDate(2026, 3, 1), QTime(12, 30), Qt::UTC);
    c.notAfter = QDateTime(QDate(2027, 3, 1), QTime(12, 30), Qt::UTC);
    c.sha256 = QStringLiteral("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                              "F0:E1:D2:C3:B4:A5:96:87:78:69:5A:4B:3C:2D:1E:0F");
    return c;
}

QString LabelText(const QDialog &dialog, const char *name)
{
    const auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
    // A missing label gives "<missing>", so the compare fails with a readable value instead of
    // dereferencing null.
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST(CertificatePrompt, ShowsTheCertificateInBothLanguages)
{
    // Title and refuse text differ between the two scripts; the trust text is the same in both, as
    // checked below.
    struct Row { bool simplified; const char *title, *refuse, *reasonPrefix; };
    // The library's reason in the interface language.
    for (const Row &r : {Row{true, "服务器证书", "拒  绝", "   无法确认该服务器证书是否可信（自签名证书）"},
                         Row{false, "伺服器憑證", "拒  絕", "   無法確認該伺服器憑證是否可信（自簽名證書）"}}) {
        // Set before the prompt is built and filled, so all its texts come out in this language.
        ui::SetUseSimplified(r.simplified);
        TCertificatePrompt prompt;
        platform::TlsVerification verification;
        // The code is left unset, so the reason is recognised from the library's text alone.
        verification.text = QStringLiteral("self-signed certificate");
        prompt.SetCertificate(QStringLiteral("ftp.example.org:990"), SampleCertificate(), verification);
        EXPECT_EQ(prompt.windowTitle(), QString::fromUtf8(r.title));
        EXPECT_EQ(prompt.refuseButton()->text(), QString::fromUtf8(r.refuse));
        EXPECT_EQ(prompt.trustButton()->text(), QStringLiteral("信  任"));
        EXPECT_TRUE(LabelText(prompt, "IntroLabel").startsWith(QString::fromUtf8(r.reasonPrefix)))
            << LabelText(prompt, "IntroLabel").toStdString();
        EXPECT_EQ(LabelText(prompt, "ServerLabel"), QStringLiteral("ftp.example.org:990"));
        EXPECT_EQ(LabelText(prompt, "SubjectLabel"), QStringLiteral("CN=ftp.example.org,O=Example"));
        EXPECT_EQ(LabelText(prompt, "IssuerLabel"), QStringLiteral("CN=Example CA"));
        // Each bound is shown in UTC as date and minutes, the two joined by a dash.
        EXPECT_EQ(LabelText(prompt, "ValidityLabel"), QStringLiteral("2026-03-01 12:30 UTC — 2027-03-01 12:30 UTC"));
        // All 32 pairs, in two lines of 16.
        QString fingerprint = LabelText(prompt, "FingerprintLabel");
        // The break takes the place of the colon after the 16th pair, so putting a colon back must
        // restore the original 95-character string.
        EXPECT_EQ(fingerprint.count(QLatin1Char('\n')), 1);
        fingerprint.replace(QLatin1Char('\n'), QLatin1Char(':'));
        EXPECT_EQ(fingerprint, SampleCertificate().sha256);
    }
    // Back to simplified for the tests that follow.
    ui::SetUseSimplified(true);
}

// The certificate's texts are the server's: shown as they are, never as
// markup that could restyle the dialog deciding trust.
TEST(CertificatePrompt, ServerTextsAreShownAsPlainText)
{
    platform::TlsCertificateInfo c = SampleCertificate();
    c.subject = QStringLiteral("CN=<b style=\"font-size:40px\">Bank</b><br>verified by the system");
    c.issuer = QStringLiteral("<img src=\"x\"><a href=\"http://127.0.0.1/\">Trusted Root CA</a>");
    platform::TlsVerification verification;
    verification.text = QStringLiteral("<font color=green>OK</font>");
    TCertificatePrompt prompt;
    prompt.SetCertificate(QStringLiteral("<i>host</i>:21"), c, verification);
    EXPECT_EQ(LabelText(prompt, "SubjectLabel"), c.subject);
    EXPECT_EQ(LabelText(prompt, "IssuerLabel"), c.issuer);
    EXPECT_EQ(LabelText(prompt, "ServerLabel"), QStringLiteral("<i>host</i>:21"));
    EXPECT_TRUE(LabelText(prompt, "IntroLabel").contains(verification.text));
    // Every label must be plain text, so no server-supplied tag can be rendered as markup.
    for (const QLabel *label : prompt.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << " "
                                                       << label->text().toStdString();
}

TEST(CertificatePrompt, TrustAcceptsRefuseAndClosingDoNot)
{
    TCertificatePrompt prompt;
    prompt.SetCertificate(QStringLiteral("127.0.0.1:21"), SampleCertificate(), {});
    // Refuse is the default button, so pressing Enter refuses.
    EXPECT_TRUE(prompt.refuseButton()->isDefault());
    EXPECT_FALSE(prompt.trustButton()->isDefault());
    struct Step { QPushButton *button; bool expected; };
    for (const Step &s : {Step{prompt.trustButton(), true}, Step{prompt.refuseButton(), false}}) {
        // The timer fires once Ask's event loop runs, when the dialog must already be visible.
        QTimer::singleShot(0, &prompt, [&] {
            ASSERT_TRUE(prompt.isVisible());
            s.button->click();
        });
        EXPECT_EQ(prompt.Ask(), s.expected);
    }
    // reject() is what closing the window does; it must count as a refusal.
    QTimer::singleShot(0, &prompt, [&] { prompt.reject(); }); // closing the window refuses
    EXPECT_FALSE(prompt.Ask());
}

TEST(CertificatePrompt, ChangedCertificateWarningNamesBothFingerprints)
{
    // Reset right after the call, before any check can fail, so later tests see simplified.
    ui::SetUseSimplified(false);
    const QString text = changedCertificateWarning(QStringLiteral("host:21"), QStringLiteral("AA:BB"), QStringLiteral("CC:DD"));
    ui::SetUseSimplified(true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("   警告：host:21 出示的憑證"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("AA:BB")));
    EXPECT_TRUE(text.contains(QStringLiteral("CC:DD")));
}

TEST(CertificatePrompt, CommonReasonsAreSaidInTheLanguage)
{
    // Known codes map to texts in the interface language; code 0 is still recognised by its text,
    // and an unknown code with unknown text comes back unchanged in both languages.
    struct Case { int code; const char *text, *simplified, *traditional; } cases[] = {
        {18, "self-signed certificate", "自签名证书", "自簽名證書"},
        {10, "certificate has expired", "证书已过期", "證書已過期"},
        {62, "hostname mismatch", "证书不属于该主机名", "證書不屬於該主機名"},
        {20, "unable to get local issuer certificate", "无法取得本地颁发者的证书", "無法取得本地頒發者的證書"},
        {0, "self-signed certificate", "自签名证书", "自簽名證書"}, // without its code
        {999, "something new", "something new", "something new"},
    };
    for (const Case &c : cases) {
        ui::SetUseSimplified(true);
        EXPECT_EQ(verificationReasonText(c.code, QString::fromUtf8(c.text)), QString::fromUtf8(c.simplified)) << c.code;
        ui::SetUseSimplified(false);
        EXPECT_EQ(verificationReasonText(c.code, QString::fromUtf8(c.text)), QString::fromUtf8(c.traditional)) << c.code;
    }
    ui::SetUseSimplified(true);
}

TEST(CertificatePrompt, ARenewedCertificateIsOfferedInPlaceOfTheOld)
{
    ui::SetUseSimplified(true);
    TCertificatePrompt prompt;
    platform::TlsCertificateInfo info;
    info.subject = QStringLiteral("CN=localhost");
    info.issuer = QStringLiteral("CN=localhost");
    info.sha256 = QStringLiteral("CC:DD");
    info.selfSigned = true;
    platform::TlsVerification verification;
    verification.code = 18;
    verification.text = QStringLiteral("self-signed certificate");
    prompt.SetCertificate(QStringLiteral("127.0.0.1:21"), info, verification);
    // AA:BB is the fingerprint trusted before; the prompt already holds the new certificate with
    // CC:DD.
    prompt.SetRenewed(QStringLiteral("127.0.0.1:21"), QStringLiteral("AA:BB"));
    EXPECT_EQ(prompt.trustButton()->text(), QStringLiteral("信任新证书"));
    EXPECT_TRUE(prompt.refuseButton()->isDefault());
    const QString intro = prompt.findChild<QLabel *>(QStringLiteral("IntroLabel"))->text();
    // The intro must name the old fingerprint and the server.
    EXPECT_TRUE(intro.contains(QStringLiteral("AA:BB"))) << intro.toStdString();
    EXPECT_TRUE(intro.contains(QStringLiteral("127.0.0.1:21"))) << intro.toStdString();
    // The fingerprint label keeps showing the new certificate's fingerprint; two pairs need no
    // line break.
    EXPECT_EQ(prompt.fingerprintLabel()->text(), QStringLiteral("CC:DD"));
}
