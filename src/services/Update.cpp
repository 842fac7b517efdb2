/*
 * The update dialog runs a small state machine in stage_: Idle, Description while the signed
 * version text is fetched, Program while the new file downloads. StartClick checks address, key
 * and network and requests the description; onFinished routes each outcome by stage to
 * descriptionArrived or programArrived. A description is saved, verified, parsed and compared
 * before startDownload writes the new file through download_'s handle; installDownload checks that
 * handle, sets permissions, writes the script, puts the file in place and launches the script.
 * Failures reset the bars and, once a download began, discard its file.
 */
#include "services/Update.h"

#include "services/ConnectionState.h"
#include "services/ServiceConfig.h"
#include "services/UpdateSignature.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace services {
namespace {

// get() picks the spelling each time it runs, so a later SetTexts shows the current one.
struct Text
{
    const char *simplified;
    const char *traditional;
    QString get() const { return ui::pick(simplified, traditional); }
};

const Text Caption = {"智能升级", "智能升級"};
const Text StepLabels[TUpdateForm::StepCount] = {
    {"第一步：", "第一步："}, {"第二步：", "第二步："}, {"第三步：", "第三步："}, {"第四步：", "第四步："}};
const Text StepNames[TUpdateForm::StepCount] = {
    {"检测网络配置", "檢測網絡配置"},
    {"获取升级信息", "獲取升級信息"},
    {"获取升级文件", "獲取升級文件"},
    {"启动升级程序", "啓動升級程序"}};
const Text StepRunning[TUpdateForm::StepCount] = {
    {"正在检测网络配置...", "正在檢測網絡配置..."},
    {"正在获取升级信息...", "正在獲取升級信息..."},
    {"正在获取升级文件...", "正在獲取升級文件..."},
    {"启动升级程序...", "啓動升級程序..."}};
// Three only: the fourth step shows its running text while the script starts, then the window
// closes.
const Text StepDone[3] = {
    {"检测网络配置...成功√", "檢測網絡配置...成功√"},
    {"获取升级信息...成功√", "獲取升級信息...成功√"},
    {"获取升级文件...成功√", "獲取升級文件...成功√"}};
const Text StartCaption = {"开  始", "開  始"};
const Text CancelCaption = {"取  消", "取  消"};

const Text MsgNoConnection = {"   连接到网络错误，请检查本地网络设置。", "   連接到網絡錯误，請檢查本地網絡設置。"};
const Text MsgNewVersion = {"   获取升级信息完成，发现有更新文件，是否现在升级？",
                            "   獲取升級信息完成，發現有更新文件，是否現在升級？"};
const Text MsgNoNewVersion = {"   获取升级信息完成，但是没有更新文件。", "   獲取升級信息完成，但是沒有更新文件。"};
const Text MsgDescriptionFailed = {"   获取升级信息失败！请稍后再试。", "   獲取升級信息失敗！請稍後再試。"};
const Text MsgComplete = {"   完成升级，单击确定将自动重新启动程序。", "   完成升級，單擊確定將自動重新啓動程序。"};
const Text MsgSizeWrong = {"   下载更新文件错误，请重试。", "   下載更新文件錯误，请重试。"};
const Text MsgHostUnreachable = {"   计算机不能连接到升级服务器，请稍后再试。", "   計算機不能連接到升級服務器，請稍後再試。"};
const Text MsgTimeOut = {"   计算机连接服务器超时，请稍后再试。", "   計算機連接服務器超時，請稍後再試。"};
const Text MsgHttpError = {"   计算机连接服务器错误，请稍后再试。", "   計算機連接服務器錯誤，請稍後再試。"};
const Text MsgChecksumWrong = {"   更新文件校验错误（SHA-256 不符），程序未被替换，请重试。",
                               "   更新文件校驗錯誤（SHA-256 不符），程序未被替換，請重試。"};
const Text MsgChecksumMissing = {"   升级信息中没有更新文件的校验值（SHA256），不能升级。",
                                 "   升級信息中沒有更新文件的校驗值（SHA256），不能升級。"};
const Text MsgNoService = {"   没有设置升级服务器（Config.ini 中 [Service] 一节的 UpdateServer），不检查升级。",
                           "   沒有設置升級服務器（Config.ini 中 [Service] 一節的 UpdateServer），不檢查升級。"};
const Text MsgNoKey = {"   本程序没有内置升级签名的验证密钥，不能验证升级文件，不检查升级。",
                       "   本程序沒有內置升級簽名的驗證密鑰，不能驗證升級文件，不檢查升級。"};
const Text MsgBadSignature = {"   升级信息没有软件作者的有效签名，已忽略，程序未被替换。",
                             "   升級信息沒有軟件作者的有效簽名，已忽略，程序未被替換。"};
// %1 takes the new version and %2 the indented download addresses, one per line.
const Text MsgInstalled = {"   发现新版本 %1。本程序安装在系统文件夹中（或以管理员身份运行），不会自行替换。\n"
                           "   请从以下地址获取新版本：\n%2",
                           "   發現新版本 %1。本程序安裝在系統文件夾中（或以管理員身份運行），不會自行替換。\n"
                           "   請從以下地址獲取新版本：\n%2"};
const Text MsgReplacedNotStarted = {"   新版本已替换原程序，但不能自动启动，请手动重新启动程序。",
                                    "   新版本已替換原程序，但不能自動啓動，請手動重新啓動程序。"};
const Text MsgNotExecutable = {"   下载的更新文件不是本系统可以运行的程序，程序未被替换。",
                               "   下載的更新文件不是本系統可以運行的程序，程序未被替換。"};
const Text MsgCannotReplace = {"   没有修改程序文件的权限，不能升级。请以有权限的用户运行升级。",
                               "   沒有修改程序文件的權限，不能升級。請以有權限的用戶運行升級。"};
const Text MsgWriteFailed = {"   不能保存更新文件，请检查磁盘空间和文件夹权限。",
                             "   不能保存更新文件，請檢查磁盤空間和文件夾權限。"};
const Text MsgScriptFailed = {"   不能启动升级程序，程序未被替换。", "   不能啓動升級程序，程序未被替換。"};

// The old program's permission bits, at least readable and runnable by
// its owner.
mode_t programMode(const QString &program)
{
    struct stat st {};
    // A failed stat assumes 0700; setuid and setgid are cleared and owner read and execute added:
    // 04755 gives 0755, 0640 gives 0740.
    const mode_t mode = ::stat(QFile::encodeName(program).constData(), &st) == 0 ? (st.st_mode & 07777) : 0700;
    return (mode | S_IRUSR | S_IXUSR) & ~mode_t(S_ISUID | S_ISGID);
}

} // namespace

TUpdateForm::TUpdateForm(const UpdateEnvironment &environment, QWidget *parent)
    : QDialog(parent), env_(environment), http_(new THttpClient(this))
{
    setObjectName(QStringLiteral("TUpdateForm"));
    setModal(true);
    // With no reference, the platform check of the download compares it with the program file
    // itself.
    if (env_.reference.isEmpty())
        env_.reference = env_.programFile;
    // The bars carry their step's text: room for it in every skin.
    setStyleSheet(QStringLiteral("QProgressBar { min-height: 18px; max-height: 18px; text-align: center; }"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < StepCount; ++i) {
        labels_[i] = new QLabel(this);
        labels_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        bars_[i] = new QProgressBar(this);
        bars_[i]->setObjectName(QStringLiteral("ProgressBar%1").arg(i + 1));
        bars_[i]->setRange(0, 100);
        bars_[i]->setTextVisible(true);
        grid->addWidget(labels_[i], i, 0);
        grid->addWidget(bars_[i], i, 1);
    }
    grid->setColumnStretch(1, 1);

    start_ = new QPushButton(this);
    start_->setObjectName(QStringLiteral("StartButton"));
    start_->setDefault(true);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    cancel_->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 10);
    column->addLayout(grid);
    column->addStretch(1);
    column->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, &TUpdateForm::StartClick);
    connect(cancel_, &QPushButton::clicked, this, &TUpdateForm::CancelClick);
    connect(http_, &THttpClient::finished, this, &TUpdateForm::onFinished);
    connect(http_, &THttpClient::progress, this, &TUpdateForm::onProgress);
    SetTexts();
    resize(ClientWidth, ClientHeight);
}

TUpdateForm::~TUpdateForm()
{
    if (stage_ == Stage::Program) {
        // Disconnecting first keeps the client's signals, including the finished() Abort emits
        // before returning, from reaching a form being destroyed; then the partial file goes.
        http_->disconnect(this);
        http_->Abort();
        discardDownload();
    }
}

QString TUpdateForm::versionFile() const
{
    return QDir(env_.dataFolder).filePath(QLatin1String(VersionFileName));
}

void TUpdateForm::SetTexts()
{
    setWindowTitle(Caption.get());
    for (int i = 0; i < StepCount; ++i)
        labels_[i]->setText(StepLabels[i].get());
    start_->setText(StartCaption.get());
    cancel_->setText(CancelCaption.get());
    Reset();
}

void TUpdateForm::setBar(int step, int value, const QString &text, bool percent)
{
    bars_[step]->setValue(value);
    // '%' of a name must not be read as a placeholder.
    QString format = text;
    format.replace(QLatin1Char('%'), QLatin1String("%%"));
    bars_[step]->setFormat(percent ? format + QLatin1String(" %p%") : format);
}

// Resets only the bars, the button and the stage; callers abort the client or discard the download
// themselves.
void TUpdateForm::Reset()
{
    for (int i = 0; i < StepCount; ++i)
        setBar(i, 0, StepNames[i].get());
    start_->setEnabled(true);
    stage_ = Stage::Idle;
}

void TUpdateForm::StartClick()
{
    // A click while a step runs, or while the client is still busy, is ignored.
    if (stage_ != Stage::Idle || http_->Busy())
        return;
    // No address, no check: nothing is fetched from wherever might answer.
    if (env_.serviceBase.isEmpty()) {
        ui::ShowInformation(this, MsgNoService.get());
        return;
    }
    // Without a key of the exact Ed25519 length no signature can be checked, so nothing is fetched
    // at all.
    if (env_.publicKey.size() != Ed25519PublicKeyBytes) {
        ui::ShowError(this, MsgNoKey.get());
        return;
    }
    start_->setEnabled(false);
    setBar(0, 0, StepRunning[0].get());
    const QUrl url = ServiceUrl(env_.serviceBase, VersionPath);
    if (!InternetConnected(url)) {
        Reset();
        ui::ShowError(this, MsgNoConnection.get());
        return;
    }
    setBar(0, 100, StepDone[0].get());
    setBar(1, 0, StepRunning[1].get());
    stage_ = Stage::Description;
    // Get returns false only while the client is busy; no finished() follows, so the form resets
    // itself.
    if (!http_->Get(url, MaxDescriptionBytes))
        Reset();
}

void TUpdateForm::CancelClick()
{
    reject();
}

void TUpdateForm::reject()
{
    // Read before stage_ is cleared, so a running download is still discarded; clearing it first
    // keeps onProgress and onFinished from acting on the aborted transfer.
    const bool downloading = stage_ == Stage::Program;
    stage_ = Stage::Idle;
    http_->Abort();
    if (downloading)
        discardDownload();
    QDialog::reject();
}

void TUpdateForm::onProgress(int percent)
{
    // The description bar takes the plain value; the download bar also rewrites its text with the
    // percentage.
    if (stage_ == Stage::Description)
        bars_[1]->setValue(percent);
    else if (stage_ == Stage::Program)
        setBar(2, percent, StepRunning[2].get(), true);
}

void TUpdateForm::onFinished(HttpOutcome outcome)
{
    // Aborted comes after reject has cleaned up; other outcomes go to the handler of the current
    // stage, and none while Idle.
    if (outcome == HttpOutcome::Aborted)
        return;
    if (stage_ == Stage::Description)
        descriptionArrived(outcome);
    else if (stage_ == Stage::Program)
        programArrived(outcome);
}

// The window stays open for another try; every outcome not listed shows the general server error.
void TUpdateForm::transferFailed(HttpOutcome outcome)
{
    Reset();
    switch (outcome) {
    case HttpOutcome::HostUnreachable: ui::ShowError(this, MsgHostUnreachable.get()); break;
    case HttpOutcome::TimeOut: ui::ShowError(this, MsgTimeOut.get()); break;
    case HttpOutcome::WriteFailed: ui::ShowError(this, MsgWriteFailed.get()); break;
    default: ui::ShowError(this, MsgHttpError.get()); break;
    }
}

void TUpdateForm::descriptionArrived(HttpOutcome outcome)
{
    // TooLarge and Truncated pass here so step two is marked done and the refusal below closes the
    // window with the description message instead of a transport error.
    if (outcome != HttpOutcome::Done && outcome != HttpOutcome::TooLarge && outcome != HttpOutcome::Truncated) {
        transferFailed(outcome);
        return;
    }
    setBar(1, 100, StepDone[1].get());
    const auto refuse = [this](const Text &message) {
        Reset();
        ui::ShowError(this, message.get());
        done(Rejected);
    };
    if (outcome != HttpOutcome::Done || http_->body().isEmpty()) {
        refuse(MsgDescriptionFailed);
        return;
    }
    // Kept as fetched, the owner's alone.
    QSaveFile file(versionFile());
    // QSaveFile writes a temporary file that commit puts in place, so a failed write keeps the old
    // version.ini; permissions are set before any bytes go in.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(http_->body()) != http_->body().size() || !file.commit()) {
        refuse(MsgWriteFailed);
        return;
    }
    // Only what the maker signed is read; the rest of what came is ignored.
    const std::optional<QByteArray> signedText = VerifiedDescription(http_->body(), env_.publicKey);
    if (!signedText) {
        refuse(MsgBadSignature);
        return;
    }
    VersionDescription description;
    if (!ParseVersionDescription(*signedText, &description)) {
        refuse(MsgDescriptionFailed);
        return;
    }
    // Not newer: the window closes accepted and nothing is downloaded.
    if (!IsNewVersion(description)) {
        stage_ = Stage::Idle;
        ui::ShowInformation(this, MsgNoNewVersion.get());
        done(Accepted);
        return;
    }
    // A missing checksum has its own message; every other problem gets the general description
    // message.
    switch (CheckDescription(description, env_.serviceBase)) {
    case DescriptionProblem::None: break;
    case DescriptionProblem::NoChecksum: refuse(MsgChecksumMissing); return;
    default: refuse(MsgDescriptionFailed); return;
    }
    description_ = description;
    if (!env_.mayReplaceItself) {
        // The system's package manager, or whoever installed it, replaces it.
        QStringList addresses;
        for (const QUrl &url : DownloadAddresses(description_, env_.serviceBase))
            addresses << QStringLiteral("   ") + url.toString();
        stage_ = Stage::Idle;
        ui::ShowInformation(this, MsgInstalled.get().arg(description_.version, addresses.join(QLatin1Char('\n'))));
        done(Accepted);
        return;
    }
    // Declining needs no cleanup, since no file exists yet.
    if (!ui::AskYesNo(this, MsgNewVersion.get())) {
        stage_ = Stage::Idle;
        done(Rejected);
        return;
    }
    startDownload();
}

void TUpdateForm::startDownload()
{
    // Asked before anything is written, so a program file the user cannot change stops the update
    // without a download.
    if (!CanReplaceProgram(env_.programFile)) {
        Reset();
        ui::ShowError(this, MsgCannotReplace.get());
        done(Rejected);
        return;
    }
    // random_ lets a caller seed the choice among the download addresses; otherwise the global
    // generator picks.
    QRandomGenerator *random = random_ ? random_ : QRandomGenerator::global();
    source_ = PickDownloadAddress(DownloadAddresses(description_, env_.serviceBase), *random);
    // The target lies beside the program; download_ keeps its handle open so the file is
    // downloaded and later checked through that same handle.
    if (!download_.Create(DownloadTargetFor(env_.programFile))) {
        Reset();
        ui::ShowError(this, MsgWriteFailed.get());
        done(Rejected);
        return;
    }
    stage_ = Stage::Program;
    setBar(2, 0, StepRunning[2].get(), true);
    // The announced size is both the limit and the expected length: a longer answer ends TooLarge,
    // and the percentage works without a server length. False means the client was busy, so the
    // fresh file is discarded.
    if (!http_->GetToFile(source_, download_.handle(), description_.fileSize, description_.fileSize)) {
        discardDownload();
        Reset();
    }
}

void TUpdateForm::discardDownload()
{
    download_.Discard();
}

void TUpdateForm::programArrived(HttpOutcome outcome)
{
    // A size mismatch during transfer ends the update with the size message; stage_ is cleared
    // first so no later signal acts on it.
    if (outcome == HttpOutcome::Truncated || outcome == HttpOutcome::TooLarge) {
        stage_ = Stage::Idle;
        discardDownload();
        Reset();
        ui::ShowError(this, MsgSizeWrong.get());
        done(Rejected);
        return;
    }
    // Other failures discard the file and leave the window open through transferFailed.
    if (outcome != HttpOutcome::Done) {
        discardDownload();
        transferFailed(outcome);
        return;
    }
    installDownload();
}

void TUpdateForm::installDownload()
{
    // Idle from here on whatever the result, since the transfer is over.
    stage_ = Stage::Idle;
    const QString target = DownloadTargetFor(env_.programFile);
    const auto refuse = [this](const Text &message) {
        discardDownload();
        Reset();
        ui::ShowError(this, message.get());
        done(Rejected);
    };
    // Everything is checked on the file as written, through its handle.
    switch (VerifyDownload(download_.handle(), description_, env_.reference)) {
    case DownloadVerdict::Ok: break;
    case DownloadVerdict::SizeWrong: refuse(MsgSizeWrong); return;
    case DownloadVerdict::ChecksumWrong: refuse(MsgChecksumWrong); return;
    case DownloadVerdict::ChecksumMissing: refuse(MsgChecksumMissing); return;
    case DownloadVerdict::NotExecutable: refuse(MsgNotExecutable); return;
    }
    setBar(2, 100, StepDone[2].get());
    setBar(3, 100, StepRunning[3].get());

    // The new file gets the old one's permissions (at least runnable by its owner).
    const mode_t permissions = programMode(env_.programFile);
    const QString script = ScriptPathFor(env_.programFile);
    // fchmod acts on the verified handle itself; the script is written before PutInPlace, so a
    // failure here leaves the program untouched.
    if (::fchmod(download_.handle(), permissions) != 0
        || !WriteReplacementScript(script, ReplacementScript(env_.programFile, target, script, env_.pid))) {
        refuse(MsgScriptFailed);
        return;
    }
    if (!download_.PutInPlace(env_.programFile)) {
        // The script just written is removed so nothing is left behind to run.
        QFile::remove(script);
        refuse(MsgScriptFailed);
        return;
    }
    ui::ShowInformation(this, MsgComplete.get());
    // launcher_ lets a caller replace the start; the completion message comes before the script
    // starts.
    const bool started = launcher_ ? launcher_(script) : StartReplacementScript(script);
    if (!started) {
        QFile::remove(script);
        // If the file was exchanged and Undo brings the old program back, the user hears nothing
        // was replaced; otherwise the new version stays and must be started by hand.
        if (download_.exchanged() && download_.Undo(env_.programFile)) {
            refuse(MsgScriptFailed);
        } else {
            Reset();
            ui::ShowError(this, MsgReplacedNotStarted.get());
            done(Rejected);
        }
        return;
    }
    // The dialog is closed before listeners learn that the script runs.
    done(Accepted);
    emit replacementStarted();
}

} // namespace services
