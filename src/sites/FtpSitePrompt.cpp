/*
 * Builds the login-retry prompt: a message label that stays hidden until needed, one line edit and
 * an OK/Cancel row, stacked vertically. The two subclasses only choose the caption pair and
 * whether the field hides its text. Ask refreshes the texts, fills and selects the field, sizes
 * the window for any message and runs it modally. OK and Enter both go through OkClicked, which
 * accepts only a non-empty field.
 */
#include "sites/FtpSitePrompt.h"

#include "ui/DialogButtons.h"
#include "ui/Language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sites {

// The caption pointers are kept as they are, not copied, so SetTexts can pick the language again
// on every Ask. They must outlive the dialog, as the string literals passed by the subclasses do.
TSitePrompt::TSitePrompt(const char *name, const char *simplified, const char *traditional, bool hidden,
                         QWidget *parent)
    : QDialog(parent), simplifiedCaption_(simplified), traditionalCaption_(traditional)
{
    setObjectName(QLatin1String(name));
    setModal(true);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("MessageLabel"));
    message_->setWordWrap(true);
    // Plain text, so the message is shown literally and is never read as rich text.
    message_->setTextFormat(Qt::PlainText);
    message_->hide();
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("ValueEdit"));
    if (hidden)
        field_->setEchoMode(QLineEdit::Password);
    const ui::OkCancelRow row = ui::MakeOkCancelRow(this);
    ok_ = row.ok;
    cancel_ = row.cancel;
    // Auto-default is off on both buttons, so Enter in the field goes through returnPressed and
    // the empty-field check.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    QHBoxLayout *buttons = row.layout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(field_);
    layout->addLayout(buttons);

    connect(field_, &QLineEdit::returnPressed, this, &TSitePrompt::OkClicked);
    connect(ok_, &QPushButton::clicked, this, &TSitePrompt::OkClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    SetTexts();
    resize(ClientWidth, ClientHeight);
}

void TSitePrompt::SetTexts()
{
    setWindowTitle(ui::pick(simplifiedCaption_, traditionalCaption_));
    ok_->setText(ui::pick("确  定", "確  定"));
    cancel_->setText(QStringLiteral("取  消"));
}

void TSitePrompt::OkClicked()
{
    // An empty field leaves the dialog open, so neither Enter nor OK can return an empty value;
    // only Cancel or closing ends it without text.
    if (!field_->text().isEmpty())
        accept();
}

void TSitePrompt::SetMessage(const QString &text)
{
    message_->setText(text);
    // Hidden when empty, so the layout has no blank row above the field.
    message_->setVisible(!text.isEmpty());
}

std::optional<QString> TSitePrompt::Ask(const QString &initial)
{
    SetTexts();
    field_->setText(initial);
    field_->selectAll();
    // Room for the message when there is one.
    const QSize hint = sizeHint();
    // The width is the size hint kept between 295 and 590: a hint of 700 gives 590, and one of 200
    // gives 295. The height is at least 75.
    resize(std::max(ClientWidth, std::min(hint.width(), 2 * ClientWidth)), std::max(ClientHeight, hint.height()));
    field_->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Cancel, Esc and the window's close button all reject, so they all give nullopt.
    return field_->text();
}

TSiteUser::TSiteUser(QWidget *parent) : TSitePrompt("TSiteUser", "请输入用户名", "請輸入用戶名", false, parent) {}

TSitePassword::TSitePassword(QWidget *parent)
    : TSitePrompt("TSitePassword", "请输入密码", "請輸入密碼", true, parent)
{
}

} // namespace sites
