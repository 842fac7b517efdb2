/*
 * Shows a transfer run's failures in a dialog, with one row per failure: local path, direction,
 * remote path and reason. The script is read once from ui::UseSimplified and used for the headers,
 * the button and the reasons. Each reason passes through ReasonText, which runs it through the
 * session log's line translation and then strips the log prefix again.
 */
#include "mainwindow/RunFailures.h"

#include "queue/QueueModel.h"
#include "ui/Language.h"
#include "views/LogTranslation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mainwindow {

TRunFailuresForm::TRunFailuresForm(const QList<queue::RunFailure> &failures, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRunFailuresForm"));
    const bool s = ui::UseSimplified();
    setWindowTitle(ui::pick("传送失败的项目", "傳送失敗的項目"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("FailureList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({ui::pick("本地路径", "本地路徑"), ui::pick("动作", "動作"),
                            ui::pick("远程路径", "遠程路徑"), ui::pick("原因", "原因")});
    for (const queue::RunFailure &f : failures) {
        auto *item = new QTreeWidgetItem(list_);
        item->setText(0, f.localPath);
        item->setText(1, f.upload ? queue::UploadAction() : queue::DownloadAction());
        item->setText(2, f.remotePath);
        item->setText(3, ReasonText(f.reason, s));
        // Each cell's tooltip repeats its full text, which a narrow column may cut off.
        for (int c = 0; c < 4; ++c)
            item->setToolTip(c, item->text(c));
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(true);

    ok_ = new QPushButton(ui::pick("确  定", "確  定"), this);
    ok_->setObjectName(QStringLiteral("bsSkinButton1"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto *column = new QVBoxLayout(this);
    column->addWidget(list_, 1);
    column->addLayout(buttons);
    resize(640, 260);
}

QString TRunFailuresForm::ReasonText(const QString &reason, bool simplified)
{
    // An empty reason gives an empty cell.
    if (reason.isEmpty())
        return QString();
    // The log's translation works on whole lines with their kind prefix; a
    // reason that is a server's reply ("550 No such file") reads as the
    // log's reply lines do.
    const views::TMessengerLanguage language = simplified ? views::MLChina : views::MLChinaGB;
    // Three leading digits mark a server reply, so "550 No such file" is translated as a reply
    // line, while "Connection timed out" is translated as an error line.
    const bool reply = reason.size() >= 3 && reason.at(0).isDigit() && reason.at(1).isDigit() && reason.at(2).isDigit();
    const views::TMessageKind kind = reply ? views::mkReply : views::mkError;
    const QString prefix = views::messagePrefix(kind, language);
    const QString line = views::TranslateLogLine(prefix + reason, kind, language);
    // The prefix is removed only when the translated line still begins with it; otherwise the
    // whole translated line is returned.
    return line.startsWith(prefix) ? line.mid(prefix.size()) : line;
}

} // namespace mainwindow
