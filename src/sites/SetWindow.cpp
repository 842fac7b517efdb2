/*
 * Edits the connection, proxy and transfer options on three tabbed pages, each with its own OK and
 * Cancel pair wired to the same slots. The controls themselves hold the current options.
 * controlValues gathers them into a ConnectOptions, which ApplyOptions hands to the engine and
 * SaveOptions writes to the profile file. LoadOptions fills the controls back from that file.
 * Construction and every show started by the program load and apply, so values typed before a
 * Cancel last only until the next opening. SetTexts sets every caption in simplified or
 * traditional characters, and GapLabel lets one caption wrap around a spin box.
 */
#include "sites/SetWindow.h"

#include "sites/ConnectRequest.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sites {

// A label whose text keeps a run of blanks in the middle; the control it
// labels sits in that gap ("连接超时 [20] 秒").
class GapLabel : public QWidget
{
public:
    // The layout puts the control between the two halves and takes it into this widget. Zero
    // margins keep the row aligned with the plain labels in the same grid. The trailing stretch
    // keeps the three pieces packed at the left.
    GapLabel(QWidget *control, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        before_ = new QLabel(this);
        after_ = new QLabel(this);
        row->addWidget(before_);
        row->addWidget(control);
        row->addWidget(after_);
        row->addStretch(1);
    }

    // Returns the whole text as last set, gap included, rather than the two halves; labelText
    // relies on this.
    QString text() const { return text_; }

    void setText(const QString &text)
    {
        text_ = text;
        // Only the first run of three or more blanks splits the text, so the two blanks in a text
        // such as "确  定" would stay inside a half. For example, "连接超时           秒" gives "连接超时"
        // before the control and "秒" after it. The pattern is static so it is compiled once.
        static const QRegularExpression gap(QStringLiteral(" {3,}"));
        const QRegularExpressionMatch m = gap.match(text);
        // With no gap, the whole text goes before the control, and the second half is cleared so
        // no text from an earlier language is left behind.
        if (!m.hasMatch()) {
            before_->setText(text);
            after_->clear();
            return;
        }
        before_->setText(text.left(m.capturedStart()));
        after_->setText(text.mid(m.capturedEnd()));
    }

    // hintText reads the hint back from this widget's own tooltip. The two halves carry it as
    // well, so hovering over either piece of text shows it.
    void setHint(const QString &hint)
    {
        setToolTip(hint);
        before_->setToolTip(hint);
        after_->setToolTip(hint);
    }

private:
    // The unsplit text; before_ and after_ each show one part of it.
    QString text_;
    QLabel *before_;
    QLabel *after_;
};

namespace {

// The range is set before the value because a QSpinBox starts at 0..99 and would clamp a larger
// default. The fixed width keeps every spin box the same size inside its label's gap.
QSpinBox *spin(const char *name, const IntRange &range, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(range.min, range.max);
    s->setSingleStep(1);
    s->setValue(range.defaultValue);
    s->setFixedWidth(58);
    return s;
}

// The object name is the key that hintText finds through findChild and that labelText matches.
QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// The grid of one page of the window.
QGridLayout *pageGrid(QWidget *page, int horizontalSpacing)
{
    // Each page owns its grid; only the column spacing differs between pages (14 on the general
    // page, 6 on the others).
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(horizontalSpacing);
    grid->setVerticalSpacing(4);
    return grid;
}

// Creates one page's OK and Cancel buttons and stores them through the pointers into ok_ and
// cancel_; the constructor connects them only after all pages exist. setDefault lets Enter on the
// page press OK. The returned row has no parent until the caller adds it to a grid.
QHBoxLayout *buttonRow(QPushButton **ok, QPushButton **cancel, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    *ok = new QPushButton(parent);
    *cancel = new QPushButton(parent);
    (*ok)->setDefault(true);
    row->addWidget(*ok);
    row->addWidget(*cancel);
    return row;
}

} // namespace

// Qt::CustomizeWindowHint with only WindowTitleHint gives a title bar without the usual window
// buttons. Qt::Tool makes it a tool window of its parent.
TSetForm::TSetForm(platform::ProfileFile *config, OptionsTarget *engine, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), config_(config), engine_(engine)
{
    setObjectName(QStringLiteral("SetForm"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    // The pages reach the window's bottom edge: no strip of background below.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("SetFormBanner"));
    layout->addWidget(banner_);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("SetPages"));
    // The three pages are built before the loop below because building them fills ok_ and cancel_,
    // which the loop connects. Tab captions stay empty until SetTexts.
    pages_->addTab(buildGeneralPage(), QString());
    pages_->addTab(buildProxyPage(), QString());
    pages_->addTab(buildTransferPage(), QString());
    auto *body = new QHBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addWidget(pages_);
    layout->addLayout(body, 1);

    // All three OK buttons share okClicked and all three Cancel buttons reject, so the result does
    // not depend on which page was showing.
    for (int page = 0; page < PageCount; ++page) {
        connect(ok_[page], &QPushButton::clicked, this, &TSetForm::okClicked);
        connect(cancel_[page], &QPushButton::clicked, this, &QDialog::reject);
    }
    // Captions are set before the options are loaded. ProtectStoredProxyPassword runs before
    // LoadOptions, so the controls are filled from the file as it leaves it.
    SetTexts();
    // A proxy password an older version kept in clear is protected now.
    if (config_)
        ProtectStoredProxyPassword(*config_);
    // Creation: the engine receives the saved options now.
    LoadOptions();
    ApplyOptions();
}

// Spin boxes in column 0 with their gap captions; check boxes and anonymous fields form a nested
// grid spanning rows 0-3 of column 1. Row 4 stretches so the buttons in row 5 sit at the bottom.
QWidget *TSetForm::buildGeneralPage()
{
    auto *page = new QWidget;
    QGridLayout *grid = pageGrid(page, 14);

    // Each spin box must exist before its GapLabel, which places it inside its own row.
    retries_ = spin("SetConnectRetries", RetriesRange, page);
    retryInterval_ = spin("SetConnectRetryInterval", RetryIntervalRange, page);
    noopInterval_ = spin("SetConnectNoopInterval", NoopIntervalRange, page);
    timeOut_ = spin("SetConnectTimeOut", TimeOutRange, page);
    retriesLabel_ = new GapLabel(retries_, page);
    retryIntervalLabel_ = new GapLabel(retryInterval_, page);
    noopIntervalLabel_ = new GapLabel(noopInterval_, page);
    timeOutLabel_ = new GapLabel(timeOut_, page);
    grid->addWidget(retriesLabel_, 0, 0);
    grid->addWidget(retryIntervalLabel_, 1, 0);
    grid->addWidget(noopIntervalLabel_, 2, 0);
    grid->addWidget(timeOutLabel_, 3, 0);

    passive_ = new QCheckBox(page);
    passive_->setObjectName(QStringLiteral("SetConnectPassive"));
    cache_ = new QCheckBox(page);
    cache_->setObjectName(QStringLiteral("SetConnectCache"));
    anonymous_ = edit("SetConnectAnonymous", page);
    anonymousPassword_ = edit("SetConnectAnonymousPassword", page);
    anonymousLabel_ = new QLabel(page);
    anonymousPasswordLabel_ = new QLabel(page);
    auto *right = new QGridLayout;
    right->setVerticalSpacing(4);
    right->addWidget(passive_, 0, 0, 1, 2);
    right->addWidget(cache_, 1, 0, 1, 2);
    right->addWidget(anonymousLabel_, 2, 0);
    right->addWidget(anonymous_, 2, 1);
    right->addWidget(anonymousPasswordLabel_, 3, 0);
    right->addWidget(anonymousPassword_, 3, 1);
    grid->addLayout(right, 0, 1, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    grid->addLayout(buttonRow(&ok_[0], &cancel_[0], page), 5, 0, 1, 2);
    return page;
}

// proxyLabels_ is indexed as server 0, user 1, password 2, port 3, type 4; the arrays in SetTexts
// follow the same order. The port is a plain line edit, so its text is checked only when OK is
// pressed.
QWidget *TSetForm::buildProxyPage()
{
    auto *page = new QWidget;
    QGridLayout *grid = pageGrid(page, 6);
    for (QLabel *&l : proxyLabels_)
        l = new QLabel(page);
    proxyServer_ = edit("SetConnectProxyServer", page);
    proxyUserName_ = edit("SetConnectProxyUserName", page);
    proxyPassword_ = edit("SetConnectProxyPassword", page);
    proxyPassword_->setEchoMode(QLineEdit::Password);
    proxyPort_ = edit("SetConnectProxyPort", page);
    proxyPort_->setMaximumWidth(70);
    proxyType_ = new QComboBox(page);
    proxyType_->setObjectName(QStringLiteral("SetConnectProxyType"));
    // The items start in simplified characters; SetTexts rewrites them in place for the chosen
    // language, keeping their order as the option values.
    proxyType_->addItems(proxyTypeNames(true));
    grid->addWidget(proxyLabels_[0], 0, 0);
    grid->addWidget(proxyServer_, 0, 1);
    grid->addWidget(proxyLabels_[3], 0, 2);
    grid->addWidget(proxyPort_, 0, 3);
    grid->addWidget(proxyLabels_[1], 1, 0);
    grid->addWidget(proxyUserName_, 1, 1);
    grid->addWidget(proxyLabels_[2], 1, 2);
    grid->addWidget(proxyPassword_, 1, 3);
    grid->addWidget(proxyLabels_[4], 2, 0);
    grid->addWidget(proxyType_, 2, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    grid->addLayout(buttonRow(&ok_[1], &cancel_[1], page), 4, 0, 1, 4);
    return page;
}

// Confirmation check box across two columns, then the two double-click choices. Column 2 stretches
// so the combo boxes keep their natural width.
QWidget *TSetForm::buildTransferPage()
{
    auto *page = new QWidget;
    QGridLayout *grid = pageGrid(page, 6);
    confirmTransfer_ = new QCheckBox(page);
    confirmTransfer_->setObjectName(QStringLiteral("SetConfirmTransfer"));
    remoteDoubleClickLabel_ = new QLabel(page);
    localDoubleClickLabel_ = new QLabel(page);
    remoteDoubleClick_ = new QComboBox(page);
    remoteDoubleClick_->setObjectName(QStringLiteral("SetRemoteFileDoubleClick"));
    remoteDoubleClick_->addItems(fileDoubleClickNames(true, true));
    localDoubleClick_ = new QComboBox(page);
    localDoubleClick_->setObjectName(QStringLiteral("SetLocalFileDoubleClick"));
    localDoubleClick_->addItems(fileDoubleClickNames(false, true));
    grid->addWidget(confirmTransfer_, 0, 0, 1, 2);
    grid->addWidget(remoteDoubleClickLabel_, 1, 0);
    grid->addWidget(remoteDoubleClick_, 1, 1);
    grid->addWidget(localDoubleClickLabel_, 2, 0);
    grid->addWidget(localDoubleClick_, 2, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    grid->addLayout(buttonRow(&ok_[2], &cancel_[2], page), 4, 0, 1, 3);
    return page;
}

// A combo box reports -1 when it has no current item. Such an index becomes 0 here, so the options
// never carry -1; for example, -1 gives proxy type 0.
ConnectOptions TSetForm::controlValues() const
{
    ConnectOptions o;
    o.retries = retries_->value();
    o.retryInterval = retryInterval_->value();
    o.noopInterval = noopInterval_->value();
    o.timeOut = timeOut_->value();
    o.passive = passive_->isChecked();
    o.cache = cache_->isChecked();
    o.anonymous = anonymous_->text();
    o.anonymousPassword = anonymousPassword_->text();
    o.proxyServer = proxyServer_->text();
    o.proxyUserName = proxyUserName_->text();
    o.proxyPassword = proxyPassword_->text();
    o.proxyPortText = proxyPort_->text();
    o.proxyType = proxyType_->currentIndex() < 0 ? 0 : proxyType_->currentIndex();
    o.confirmTransfer = confirmTransfer_->isChecked();
    o.remoteDoubleClick = FileDoubleClick(std::max(0, remoteDoubleClick_->currentIndex()));
    o.localDoubleClick = FileDoubleClick(std::max(0, localDoubleClick_->currentIndex()));
    return o;
}

// QSpinBox clamps values outside its range. A proxy type outside 0..ProxyTypeCount-1 falls back to
// item 0. The double-click choices are passed as their integer index.
void TSetForm::setControlValues(const ConnectOptions &o)
{
    retries_->setValue(o.retries);
    retryInterval_->setValue(o.retryInterval);
    noopInterval_->setValue(o.noopInterval);
    timeOut_->setValue(o.timeOut);
    passive_->setChecked(o.passive);
    cache_->setChecked(o.cache);
    anonymous_->setText(o.anonymous);
    anonymousPassword_->setText(o.anonymousPassword);
    proxyServer_->setText(o.proxyServer);
    proxyUserName_->setText(o.proxyUserName);
    proxyPassword_->setText(o.proxyPassword);
    proxyPort_->setText(o.proxyPortText);
    proxyType_->setCurrentIndex(o.proxyType >= 0 && o.proxyType < ProxyTypeCount ? o.proxyType : 0);
    confirmTransfer_->setChecked(o.confirmTransfer);
    remoteDoubleClick_->setCurrentIndex(int(o.remoteDoubleClick));
    localDoubleClick_->setCurrentIndex(int(o.localDoubleClick));
}

// Without a profile file the controls keep what they hold, which is the IntRange defaults before
// any load.
void TSetForm::LoadOptions()
{
    if (config_)
        setControlValues(sites::LoadOptions(*config_));
}

// Writes what the controls hold at this moment, not what was last loaded or applied.
void TSetForm::SaveOptions()
{
    if (config_)
        sites::SaveOptions(*config_, controlValues());
}

// Reads the controls rather than the file, so after a file change it must follow LoadOptions to
// hand the engine the file's values.
void TSetForm::ApplyOptions()
{
    sites::ApplyOptions(controlValues(), engine_);
}

// Shared by the OK button of every page. A refused port keeps the window open with the port field
// focused, and nothing is applied or saved. Otherwise the engine gets the values before they are
// written, and the window closes as accepted.
void TSetForm::okClicked()
{
    // A proxy port no port can have would wrap round to some other port.
    if (portTooLarge(proxyPort_->text())) {
        ui::ShowError(this, PortTooLargeText());
        proxyPort_->setFocus();
        return;
    }
    ApplyOptions();
    SaveOptions();
    accept();
}

// The window opens at least at the menu client size, and larger when the layout's size hint asks
// for more room, so longer captions are not cut off.
int TSetForm::OpenFromMenu()
{
    const QSize hint = sizeHint();
    resize(std::max(MenuClientWidth, hint.width()), std::max(MenuClientHeight, hint.height()));
    return exec();
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; only a show started by the program reloads, so restoring keeps what was being typed.
// The first page is shown again and the texts are reset in case the language changed.
void TSetForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // What is in the file replaces whatever was typed before a Cancel.
        LoadOptions();
        ApplyOptions();
        pages_->setCurrentIndex(0);
        SetTexts();
    }
    QDialog::showEvent(event);
}

// Every caption, item text and tooltip comes in both forms, and ui::pick chooses one. It can be
// called again at any time to switch language.
void TSetForm::SetTexts()
{
    using ui::pick;
    setWindowTitle(pick("设置", "設置"));
    banner_->setText(pick("设置", "設置"));
    pages_->setTabText(0, pick("常 规", "常 規"));
    pages_->setTabText(1, pick("代 理", "代 理"));
    pages_->setTabText(2, pick("传 送", "傳 送"));
    // Captions are rewritten in place rather than by clearing the list, so the items keep their
    // order, which is their option value, and the current choice is restored. Names beyond the
    // box's item count are ignored.
    auto setItems = [](QComboBox *box, const QStringList &names) {
        const int at = box->currentIndex();
        for (int i = 0; i < names.size() && i < box->count(); ++i)
            box->setItemText(i, names.at(i));
        box->setCurrentIndex(at);
    };
    const bool simplified = ui::UseSimplified();
    setItems(proxyType_, proxyTypeNames(simplified));
    setItems(remoteDoubleClick_, fileDoubleClickNames(true, simplified));
    setItems(localDoubleClick_, fileDoubleClickNames(false, simplified));
    confirmTransfer_->setText(pick("传输前确认", "傳輸前確認"));
    confirmTransfer_->setToolTip(pick("上传或下载之前先询问", "上傳或下載之前先詢問"));
    remoteDoubleClickLabel_->setText(pick("双击远程文件：", "雙擊遠程文件："));
    localDoubleClickLabel_->setText(pick("双击本地文件：", "雙擊本地文件："));
    remoteDoubleClick_->setToolTip(pick("在远程文件列表中双击一个文件时", "在遠程文件列表中雙擊一個文件時"));
    localDoubleClick_->setToolTip(pick("在本地文件列表中双击一个文件时", "在本地文件列表中雙擊一個文件時"));
    // The long run of blanks is where GapLabel puts the spin box: "连接重试计数           次" shows
    // "连接重试计数", then the spin box, then "次".
    retriesLabel_->setText(pick("连接重试计数           次", "連接重試計數           次"));
    retryIntervalLabel_->setText(pick("连接重试延迟       秒", "連接重試延遲       秒"));
    noopIntervalLabel_->setText(pick("发送保持活动命令       秒", "發送保持活動命令       秒"));
    timeOutLabel_->setText(pick("连接超时           秒", "連接超時           秒"));
    anonymousLabel_->setText(pick("匿名用户", "匿名用戶"));
    anonymousPasswordLabel_->setText(pick("匿名密码", "匿名密碼"));
    passive_->setText(pick("使用被动模式", "使用被動模式"));
    cache_->setText(pick("使用缓存目录", "使用緩存目錄"));
    for (QPushButton *b : ok_)
        b->setText(pick("确  定", "確  定"));
    for (QPushButton *b : cancel_)
        b->setText(pick("取  消", "取  消"));
    // Same order as proxyLabels_ in buildProxyPage: server, user, password, port, type.
    const char *proxySimplified[5] = {"主机：", "用户：", "密码：", "端口：", "类型："};
    const char *proxyTraditional[5] = {"主機：", "用戶：", "密碼：", "端口：", "類型："};
    for (int i = 0; i < 5; ++i)
        proxyLabels_[i]->setText(pick(proxySimplified[i], proxyTraditional[i]));

    // These hints go on the GapLabels through setHint, because hintText reads them from there for
    // the four spin boxes.
    retriesLabel_->setHint(pick("服务器连接错误重试连接次数", "服務器連接錯誤重試連接次數"));
    retryIntervalLabel_->setHint(pick("重试连接的间隔时间", "重試連接的間隔時間"));
    noopIntervalLabel_->setHint(pick("如无操作则自动发送信号保持连接的间隔时间", "如無操作則自動發送信號保持連接的間隔時間"));
    timeOutLabel_->setHint(pick("连接服务器超时的间隔时间", "連接服務器超時的間隔時間"));
    passive_->setToolTip(pick("使用被动模式连接到服务器", "使用被動模式連接到服務器"));
    cache_->setToolTip(pick("缓存站点文件夹列表，可加速显示", "緩存站點文件夾列表，可加速顯示"));
    anonymous_->setToolTip(pick("当连接到匿名站点，将作为匿名站点的用户名", "當連接到匿名站點，將作爲匿名站點的用戶名"));
    anonymousPassword_->setToolTip(pick("当连接到匿名站点，将作为匿名站点的密码", "當連接到匿名站點，將作爲匿名站點的密碼"));
    proxyServer_->setToolTip(pick("代理服务器的网络地址或IP", "代理服務器的網絡地址或IP"));
    proxyUserName_->setToolTip(
        pick("某些代理服务器需要提供用户认证，这里是认证用户名", "某些代理服務器需要提供用戶認證，這裏是認證用戶名"));
    proxyPassword_->setToolTip(
        pick("某些代理服务器需要提供用户认证，这里是认证密码", "某些代理服務器需要提供用戶認證，這裏是認證密碼"));
    proxyPort_->setToolTip(pick("代理服务器的端口", "代理服務器的端口"));
    proxyType_->setToolTip(pick("代理服务器的类型", "代理服務器的類型"));
}

// Maps a control's object name to the widget that carries its caption. GapLabel is checked first
// with dynamic_cast because it declares no Q_OBJECT, so qobject_cast cannot identify it; its text
// includes the gap blanks. Check boxes are their own caption. Names not in the table, such as the
// transfer page controls, give an empty string.
QString TSetForm::labelText(const QString &controlName) const
{
    const QPair<const char *, QWidget *> labels[] = {
        {"SetConnectRetries", retriesLabel_},         {"SetConnectRetryInterval", retryIntervalLabel_},
        {"SetConnectNoopInterval", noopIntervalLabel_}, {"SetConnectTimeOut", timeOutLabel_},
        {"SetConnectAnonymous", anonymousLabel_},     {"SetConnectAnonymousPassword", anonymousPasswordLabel_},
        {"SetConnectPassive", passive_},              {"SetConnectCache", cache_},
        {"SetConnectProxyServer", proxyLabels_[0]},   {"SetConnectProxyUserName", proxyLabels_[1]},
        {"SetConnectProxyPassword", proxyLabels_[2]}, {"SetConnectProxyPort", proxyLabels_[3]},
        {"SetConnectProxyType", proxyLabels_[4]},
    };
    for (const auto &[name, w] : labels) {
        if (controlName != QLatin1String(name))
            continue;
        if (auto *g = dynamic_cast<GapLabel *>(w))
            return g->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (auto *c = qobject_cast<QCheckBox *>(w))
            return c->text();
    }
    return {};
}

// The four spin boxes have their hints on their GapLabels, so those names are redirected. Any
// other name is looked up among all descendants by object name, and the first match found is used;
// an unknown name gives an empty string.
QString TSetForm::hintText(const QString &controlName) const
{
    if (controlName == QLatin1String("SetConnectRetries"))
        return retriesLabel_->toolTip();
    if (controlName == QLatin1String("SetConnectRetryInterval"))
        return retryIntervalLabel_->toolTip();
    if (controlName == QLatin1String("SetConnectNoopInterval"))
        return noopIntervalLabel_->toolTip();
    if (controlName == QLatin1String("SetConnectTimeOut"))
        return timeOutLabel_->toolTip();
    if (auto *w = findChild<QWidget *>(controlName))
        return w->toolTip();
    return {};
}

// Returns the field as it stands, which can include text typed before a Cancel until the next show
// reloads the file.
QString TSetForm::anonymousUser() const { return anonymous_->text(); }
QString TSetForm::anonymousPassword() const { return anonymousPassword_->text(); }

} // namespace sites
