/*
 * Builds a modal dialog that shows a server's TLS certificate and asks whether to trust it, along
 * with the warning texts for a server whose certificate differs from a trusted one. The
 * constructor only lays out empty captions, value labels and buttons. SetCertificate fills every
 * text in the language ui::pick chooses. SetRenewed then overwrites only the intro and the trust
 * button, so it must come second. Ask shows the dialog with focus on refuse and reports whether
 * trust was chosen. verificationReasonText turns a verification result into a localized reason,
 * and the intro uses it.
 */
#include "sites/CertificatePrompt.h"

#include "ui/Language.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sites {

namespace {

// Every value label is selectable, so the user can copy a field to compare it, and wraps, so long
// subject or issuer names do not widen the dialog.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // The server writes these texts: never read as markup, or a certificate
    // could dress up the dialog that decides whether to trust it.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QString dateText(const QDateTime &when)
{
    // Times are shown in UTC with an explicit suffix, so they do not depend on the local time
    // zone; an invalid date prints "?".
    return when.isValid() ? when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")) : QStringLiteral("?");
}

// "AB:CD:..." in two lines of 16 pairs, so the dialog stays narrow.
QString fingerprintText(const QString &sha256)
{
    // Each pair and its colon take 3 characters, so 48 characters make 16 pairs. A 32-pair SHA-256
    // text is 95 characters: left(47) is the first 16 pairs without their trailing colon, and
    // mid(48) is the last 16. The colon at index 47 is dropped in favour of the line break.
    const qsizetype half = 16 * 3;
    // Shorter texts, the empty one included, are shown unchanged on one line.
    if (sha256.size() <= half)
        return sha256;
    return sha256.left(half - 1) + QLatin1Char('\n') + sha256.mid(half);
}

} // namespace

TCertificatePrompt::TCertificatePrompt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCertificatePrompt"));
    setModal(true);
    intro_ = new QLabel(this);
    intro_->setObjectName(QStringLiteral("IntroLabel"));
    intro_->setWordWrap(true);
    // The reason comes partly from the verifier's text, so it is never read as markup.
    intro_->setTextFormat(Qt::PlainText); // holds the verifier's reason
    serverCaption_ = new QLabel(this);
    subjectCaption_ = new QLabel(this);
    issuerCaption_ = new QLabel(this);
    validityCaption_ = new QLabel(this);
    fingerprintCaption_ = new QLabel(this);
    // Captions are set as plain text too, so only the plain-text format is ever used in the form.
    for (QLabel *caption : {serverCaption_, subjectCaption_, issuerCaption_, validityCaption_, fingerprintCaption_})
        caption->setTextFormat(Qt::PlainText);
    server_ = valueLabel(this, "ServerLabel");
    subject_ = valueLabel(this, "SubjectLabel");
    issuer_ = valueLabel(this, "IssuerLabel");
    validity_ = valueLabel(this, "ValidityLabel");
    fingerprint_ = valueLabel(this, "FingerprintLabel");
    // Wrapping is off so the break placed by fingerprintText stays the only one. The fixed font
    // lines the pairs of both lines up under each other.
    fingerprint_->setWordWrap(false);
    fingerprint_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *form = new QFormLayout;
    form->addRow(serverCaption_, server_);
    form->addRow(subjectCaption_, subject_);
    form->addRow(issuerCaption_, issuer_);
    form->addRow(validityCaption_, validity_);
    form->addRow(fingerprintCaption_, fingerprint_);

    trust_ = new QPushButton(this);
    trust_->setObjectName(QStringLiteral("TrustButton"));
    refuse_ = new QPushButton(this);
    refuse_->setObjectName(QStringLiteral("RefuseButton"));
    // Refuse is the default button, so Enter refuses. Trust has autoDefault off so it does not
    // become the default when it gets focus.
    trust_->setAutoDefault(false);
    refuse_->setDefault(true);
    connect(trust_, &QPushButton::clicked, this, &QDialog::accept);
    connect(refuse_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(trust_);
    buttons->addWidget(refuse_);

    auto *layout = new QVBoxLayout(this);
    setMinimumWidth(MinimumWidth);
    layout->addWidget(intro_);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TCertificatePrompt::SetCertificate(const QString &server, const platform::TlsCertificateInfo &certificate,
                                        const platform::TlsVerification &verification)
{
    setWindowTitle(ui::pick("服务器证书", "伺服器憑證"));
    // An empty verifier text shows "?". Otherwise the code or the English text is looked up in the
    // table below.
    const QString reason =
        verification.text.isEmpty() ? QStringLiteral("?") : verificationReasonText(verification.code, verification.text);
    intro_->setText(ui::pick("   无法确认该服务器证书是否可信（%1）。请核对下列信息，确认无误后才信任它；"
                             "信任后将记住此证书。",
                             "   無法確認該伺服器憑證是否可信（%1）。請核對下列資訊，確認無誤後才信任它；"
                             "信任後將記住此憑證。")
                        .arg(reason));
    serverCaption_->setText(ui::pick("服务器：", "伺服器："));
    subjectCaption_->setText(ui::pick("主题：", "主體："));
    issuerCaption_->setText(ui::pick("颁发者：", "簽發者："));
    validityCaption_->setText(ui::pick("有效期：", "有效期："));
    fingerprintCaption_->setText(ui::pick("SHA-256 指纹：", "SHA-256 指紋："));
    // This label is the same in both scripts, so it needs no pick.
    trust_->setText(QStringLiteral("信  任"));
    refuse_->setText(ui::pick("拒  绝", "拒  絕"));

    server_->setText(server);
    subject_->setText(certificate.subject);
    // A self-signed certificate gets a marker after its issuer name.
    issuer_->setText(certificate.selfSigned ? certificate.issuer + ui::pick("（自签名）", "（自簽名）")
                                            : certificate.issuer);
    validity_->setText(dateText(certificate.notBefore) + QStringLiteral(" — ") + dateText(certificate.notAfter));
    fingerprint_->setText(fingerprintText(certificate.sha256));
    // The texts change the height of the wrapped labels, so the dialog is resized to fit them.
    adjustSize();
}

// Only the intro and the trust button are replaced; the title, captions and fields keep what
// SetCertificate wrote. Calling SetCertificate afterwards would write the plain intro and button
// text back.
void TCertificatePrompt::SetRenewed(const QString &server, const QString &trustedFingerprint)
{
    intro_->setText(ui::pick("   %1 出示了一个新证书，与您先前信任的证书（SHA-256 %2）不同。"
                             "如果您知道该服务器更换了证书，核对下列信息后可以信任新证书来代替旧证书；"
                             "否则请拒绝：可能有人在截取这个连接。",
                             "   %1 出示了一個新證書，與您先前信任的證書（SHA-256 %2）不同。"
                             "如果您知道該服務器更換了證書，核對下列信息後可以信任新證書來代替舊證書；"
                             "否則請拒絕：可能有人在截取這個連接。")
                        .arg(server, trustedFingerprint));
    trust_->setText(ui::pick("信任新证书", "信任新證書"));
    adjustSize();
}

bool TCertificatePrompt::Ask()
{
    // Focus goes to refuse before each showing, so a stray key press does not trust the
    // certificate.
    refuse_->setFocus();
    return exec() == QDialog::Accepted;
}

QString changedCertificateWarning(const QString &server, const QString &trusted, const QString &shown)
{
    // The multi-argument arg fills %1 to %3 in a single pass, so a '%' inside the server name or a
    // fingerprint is not substituted again.
    return ui::pick("   警告：%1 出示的证书与您先前信任的证书不同，连接已被拒绝。可能有人在截取这个连接。\n\n"
                    "先前信任的 SHA-256：%2\n现在出示的 SHA-256：%3",
                    "   警告：%1 出示的憑證與您先前信任的憑證不同，連線已被拒絕。可能有人在攔截這個連線。\n\n"
                    "先前信任的 SHA-256：%2\n現在出示的 SHA-256：%3")
        .arg(server, trusted, shown);
}

} // namespace sites

namespace sites {

QString changedCertificateQuestion(const QString &server, const QString &trusted, const QString &shown)
{
    // The question is the full warning followed by one more paragraph.
    return changedCertificateWarning(server, trusted, shown)
           + ui::pick("\n\n   如果您知道该服务器更换了证书，可以查看新证书并决定是否信任它。",
                      "\n\n   如果您知道該服務器更換了證書，可以查看新證書並決定是否信任它。");
}

// The first row that matches wins. A row matches when the code is non-zero and equal to the row's
// code, or when the text equals the row's English text, ignoring case. Example: code 0 with
// "Certificate has expired" matches the code-10 row by its text and gives the expired message.
// Anything unmatched is returned as the library's own text. Codes 18 and 19 have two rows each,
// for the hyphenated and unhyphenated spellings.
QString verificationReasonText(int code, const QString &text)
{
    // X509_V_ERR_* values, stable across OpenSSL releases.
    // The library's text too, for results that come without their code.
    struct Reason
    {
        int code;
        const char *text;
        const char *simplified;
        const char *traditional;
    };
    static constexpr Reason Reasons[] = {
        {2, "unable to get issuer certificate", "找不到颁发者的证书", "找不到頒發者的證書"},
        {9, "certificate is not yet valid", "证书尚未生效", "證書尚未生效"},
        {10, "certificate has expired", "证书已过期", "證書已過期"},
        {18, "self-signed certificate", "自签名证书", "自簽名證書"},
        {18, "self signed certificate", "自签名证书", "自簽名證書"},
        {19, "self-signed certificate in certificate chain", "证书链中有自签名证书", "證書鏈中有自簽名證書"},
        {19, "self signed certificate in certificate chain", "证书链中有自签名证书", "證書鏈中有自簽名證書"},
        {20, "unable to get local issuer certificate", "无法取得本地颁发者的证书", "無法取得本地頒發者的證書"},
        {21, "unable to verify the first certificate", "无法验证第一个证书", "無法驗證第一個證書"},
        {23, "certificate revoked", "证书已被吊销", "證書已被吊銷"},
        {62, "hostname mismatch", "证书不属于该主机名", "證書不屬於該主機名"},
        {64, "IP address mismatch", "证书不属于该 IP 地址", "證書不屬於該 IP 地址"},
        {-1, "no certificate", "服务器没有出示证书", "服務器沒有出示證書"},
    };
    // A code of -1 matches the "no certificate" row through the code test as well.
    for (const Reason &r : Reasons)
        if ((code != 0 && r.code == code) || text.compare(QLatin1String(r.text), Qt::CaseInsensitive) == 0)
            return ui::pick(r.simplified, r.traditional);
    return text;
}

} // namespace sites
