/*
 * Builds the modal about window: an icon at the left, a grid of description, version and notice
 * lines, two rows pairing a caption with a contact link, and an OK button at the bottom right that
 * accepts the dialog. The constructor only builds widgets and layouts; every visible text comes
 * from SetTexts, which picks the current language's spelling, so calling SetTexts again refreshes
 * the window after a language switch.
 */
#include "services/About.h"

#include "platform/BuildInfo.h"
#include "services/ContactLink.h"
#include "ui/Icons.h"
#include "ui/Language.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace services {

TAboutOur::TAboutOur(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutOur"));
    setModal(true);
    icon_ = new QLabel(this);
    icon_->setPixmap(ui::glyphIcon(ui::Glyph::Application).pixmap(40, 40));
    icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("Label1"));
    description_->setWordWrap(true);
    // Plain text keeps the labels from reading any markup in the texts.
    description_->setTextFormat(Qt::PlainText);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("VersionLabel"));
    version_->setTextFormat(Qt::PlainText);
    // The version can be selected with the mouse for copying.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("Label2"));
    notice_->setTextFormat(Qt::PlainText);
    webLabel_ = new QLabel(this);
    mailLabel_ = new QLabel(this);
    web_ = MakeWebPageLink(this);
    mail_ = MakeMailLink(this);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto *lines = new QGridLayout;
    lines->setHorizontalSpacing(4);
    lines->setVerticalSpacing(4);
    lines->addWidget(description_, 0, 0, 1, 3);
    lines->addWidget(version_, 1, 0, 1, 3);
    lines->addWidget(notice_, 2, 0, 1, 3);
    lines->addWidget(webLabel_, 3, 0);
    lines->addWidget(web_, 3, 1);
    lines->addWidget(mailLabel_, 4, 0);
    lines->addWidget(mail_, 4, 1);
    // Only the empty third column stretches, so each link stays next to its caption.
    lines->setColumnStretch(2, 1);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addLayout(lines, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 10);
    column->addLayout(top);
    column->addStretch(1);
    column->addLayout(buttons);
    SetTexts();
    resize(ClientWidth, ClientHeight);
}

void TAboutOur::SetTexts()
{
    // ui::pick chooses between the two spellings by the current language.
    setWindowTitle(ui::pick("关于", "關于"));
    ok_->setText(ui::pick("确  定", "確  定"));
    description_->setText(ui::pick("BramblewayFTP软件 是一个支持FTP协议的远程文件管理软件",
                                   "BramblewayFTP软件 是一個支持FTP協議的遠程文件管理軟件"));
    // The build's version text fills %1.
    version_->setText(ui::pick("版本 %1", "版本 %1").arg(QString::fromUtf8(platform::ProgramVersion)));
    notice_->setText(ui::pick("版权所有 (C) Brambleway 工作室，保留所有权利。",
                              "版權所有 (C) Brambleway 工作室，保留所有權利。"));
    webLabel_->setText(ui::pick("主页：", "主頁："));
    mailLabel_->setText(ui::pick("邮箱：", "郵箱："));
}

} // namespace services
