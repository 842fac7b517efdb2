/*
 * A dialog in which the user pastes an FTP URL to connect with. OK is enabled only while the
 * trimmed text passes PastedTextAcceptable. On OK the text is parsed and its escapes decoded into
 * parsed_, and a rejected address shows an error. Open emits connectRequested, with the request
 * built from parsed_, only when that succeeded.
 */
#include "sites/PastURL.h"

#include "ui/DialogButtons.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sites {

TPastFtpURL::TPastFtpURL(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPastFtpURL"));
    setModal(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("URLEdit"));
    const ui::OkCancelRow row = ui::MakeOkCancelRow(this);
    ok_ = row.ok;
    cancel_ = row.cancel;
    ok_->setAutoDefault(false);
    // Disabled until the first text change passes the check, so an empty field cannot be
    // confirmed.
    ok_->setEnabled(false);
    cancel_->setAutoDefault(false);
    QHBoxLayout *buttons = row.layout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(buttons);

    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString &text) { ok_->setEnabled(PastedTextAcceptable(text.trimmed())); });
    // Enter goes through the same enabled check as a click, so on unacceptable text it does
    // nothing.
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (ok_->isEnabled())
            OkClicked();
    });
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    SetTexts();
    resize(ClientWidth, ClientHeight);
}

void TPastFtpURL::SetTexts()
{
    setWindowTitle(ui::pick("粘贴URL", "粘貼URL"));
    ok_->setText(ui::pick("确  定", "確  定"));
    cancel_->setText(QStringLiteral("取  消"));
}

bool TPastFtpURL::Open()
{
    // Reset, so a confirmation from an earlier run of the same dialog does not count.
    confirmed_ = false;
    SetTexts();
    resize(ClientWidth, ClientHeight);
    edit_->setFocus();
    // exec's result is not used: OkClicked accepts even after a failed parse, so confirmed_ alone
    // decides.
    exec();
    if (confirmed_)
        emit connectRequested(connectRequest());
    return confirmed_;
}

void TPastFtpURL::OkClicked()
{
    confirmed_ = true;
    PastedURL url;
    PasteResult result = ParsePastedURL(edit_->text().trimmed(), &url);
    // Escapes are decoded as for an address on the command line.
    if (result == PasteResult::Ok && !DecodePastedURL(&url))
        result = PasteResult::Rejected;
    // Rejected shows the error text and Failed closes silently. Both leave confirmed_ false, so
    // nothing is emitted and parsed_ keeps its earlier value.
    switch (result) {
    case PasteResult::Ok:
        parsed_ = url;
        break;
    case PasteResult::Rejected:
        ui::ShowError(this, QString::fromUtf8(PasteErrorText));
        confirmed_ = false;
        break;
    case PasteResult::Failed:
        confirmed_ = false;
        break;
    }
    // Always accepts, so the dialog closes on every result; after an error the user opens it again
    // to retry.
    accept();
}

ConnectRequest PastedConnectRequest(const PastedURL &url)
{
    ConnectRequest r;
    r.anonymous = url.anonymous;
    r.server = url.host;
    r.port = url.port;
    r.password = url.password;
    r.userName = url.userName;
    // Only the URL's fields are copied; every other member of the request keeps its default.
    r.fromPastedURL = true;
    r.urlPath = url.path;
    r.options.tls = url.tls;
    return r;
}

ConnectRequest TPastFtpURL::connectRequest() const
{
    return PastedConnectRequest(parsed_);
}

} // namespace sites
