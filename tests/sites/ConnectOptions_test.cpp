/*
 * Exercises the connection settings. LoadOptions and SaveOptions move a ConnectOptions value
 * between itself and the Option section of an ini file, and engineSettings turns it into the
 * EngineSettings an OptionsTarget receives. TSetForm is the settings window, which loads, shows,
 * saves and applies these values. Each test gets a fresh temporary folder from the Options
 * fixture, so Config.ini starts absent, and several tests check that it is still absent to show
 * that loading, building or cancelling the window wrote nothing. Window tests drive the modal
 * OpenFromMenu through zero-delay QTimer callbacks, which run once the dialog's event loop is
 * going.
 */
#include "sites/ConfigKeys.h"
#include "sites/ConnectOptions.h"
#include "sites/ConnectRequest.h"
#include "sites/PasswordVault.h"
#include "sites/SetWindow.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include "../support/PrintQString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sites;

namespace {

// Stands in for the engine. Each applyEngineSettings call is appended to received, so a test can
// count how many times settings were applied and inspect any one of them.
struct RecordingEngine : OptionsTarget
{
    QList<EngineSettings> received;
    void applyEngineSettings(const EngineSettings &s) override { received.append(s); }
};

// Replaces the whole file with raw bytes, so a test can plant an ini of its own shape, such as
// lower-case keys, bad numbers or a clear password. An ASSERT_TRUE inside a void helper only
// returns from the helper, not from the calling test.
void setBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns the raw file bytes, or an empty array when the file cannot be opened, so a contains()
// check on a missing file reads false.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Options : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Config.ini")); }
    // dir is declared before ini, so the folder exists before ini takes its path from it.
    // Constructing ini does not create the file.
    platform::ProfileFile ini{dir.filePath(QStringLiteral("Config.ini"))};
};

// Gives every field a value different from its default, including non-ASCII text and a password
// holding = and ;. A round trip therefore fails if any single key is lost or mangled.
ConnectOptions everythingChanged()
{
    ConnectOptions o;
    o.retries = 7;
    o.retryInterval = 55;
    o.noopInterval = 99;
    o.timeOut = 1;
    o.passive = false;
    o.cache = false;
    o.anonymous = QStringLiteral("guest");
    o.anonymousPassword = QStringLiteral("访客@");
    o.proxyServer = QStringLiteral("proxy.example");
    o.proxyUserName = QStringLiteral("代理用户");
    o.proxyPassword = QStringLiteral("p=w;d");
    o.proxyPortText = QStringLiteral("8021");
    o.proxyType = 5;
    o.confirmTransfer = false;
    o.remoteDoubleClick = FileDoubleClick::AddToQueue;
    o.localDoubleClick = FileDoubleClick::Transfer;
    return o;
}

} // namespace

TEST_F(Options, NoFileGivesTheDefaults)
{
    // With no file, every field equals a default-constructed ConnectOptions, and loading does not
    // create the file.
    const ConnectOptions o = LoadOptions(ini);
    EXPECT_EQ(o, ConnectOptions{});
    EXPECT_EQ(o.retries, 3);
    EXPECT_EQ(o.retryInterval, 15);
    EXPECT_EQ(o.noopInterval, 30);
    EXPECT_EQ(o.timeOut, 20);
    EXPECT_EQ(o.anonymous, "anonymous");
    EXPECT_EQ(o.anonymousPassword, "Visit@");
    EXPECT_EQ(o.proxyPortText, "21");
    const EngineSettings s = engineSettings(o);
    EXPECT_EQ(s.retries, 3);
    EXPECT_TRUE(s.passive);
    EXPECT_TRUE(s.cache);
    EXPECT_FALSE(s.applyProxy);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(Options, EveryKeyRoundTrips)
{
    const ConnectOptions o = everythingChanged();
    ASSERT_TRUE(SaveOptions(ini, o));
    EXPECT_EQ(LoadOptions(ini), o);
    EXPECT_EQ(ini.ReadSection(config::SectionOption).size(), 16); // with the three transfer habits
    // The port is stored as a number, so the text 8021 reads back as the integer. Booleans are
    // written as 0 or 1.
    EXPECT_EQ(ini.ReadInteger(config::SectionOption, config::ConnectProxyPort, 0), 8021);
    EXPECT_EQ(ini.ReadString(config::SectionOption, config::ConnectPassive, ""), "0");
    EXPECT_EQ(ini.ReadString(config::SectionOption, config::ConnectProxyType, ""), "5");
}

// The proxy password is never kept in clear; one an older version left in
// clear is read, and protected when the settings window is made.
TEST_F(Options, TheProxyPasswordIsProtected)
{
    ConnectOptions o = everythingChanged();
    o.proxyPassword = QStringLiteral("S3cretPw");
    ASSERT_TRUE(SaveOptions(ini, o));
    const QString stored = ini.ReadString(config::SectionOption, config::ConnectProxyPassword, QString());
    EXPECT_TRUE(PasswordVault::IsProtected(stored)) << stored.toStdString();
    // Checks the raw bytes of the file, not only the parsed value, so the clear password appears
    // nowhere on disk.
    EXPECT_FALSE(readAll(path()).contains("S3cretPw"));
    EXPECT_EQ(LoadOptions(ini).proxyPassword, QStringLiteral("S3cretPw"));

    // A clear value planted directly in the file is still returned by LoadOptions, so loading
    // accepts both the protected and the clear form.
    setBytes(path(), "[Option]\r\nConnectProxyPassword=OldClear\r\nConnectProxyType=1\r\n");
    EXPECT_EQ(LoadOptions(ini).proxyPassword, QStringLiteral("OldClear"));
    // Rewrites the clear value as a protected one and reports true. The proxy type in the same
    // section survives the rewrite.
    EXPECT_TRUE(ProtectStoredProxyPassword(ini));
    EXPECT_FALSE(readAll(path()).contains("OldClear"));
    EXPECT_EQ(LoadOptions(ini).proxyPassword, QStringLiteral("OldClear"));
    EXPECT_EQ(LoadOptions(ini).proxyType, 1);
    EXPECT_FALSE(ProtectStoredProxyPassword(ini)) << "nothing left to do";
}

TEST_F(Options, StoredValuesAreBroughtIntoRange)
{
    // Section and key names are matched without regard to case: [option] and connectretries are
    // found.
    setBytes(path(), "[option]\nconnectretries=50\nConnectRetryInterval=1\nConnectNoopInterval=abc\n"
                     "ConnectTimeOut=$10\nConnectProxyType=9\nConnectProxyPort=x\n");
    const ConnectOptions o = LoadOptions(ini);
    // Each number is checked on load: 50 retries drop to the maximum 10, and an interval of 1
    // rises to the minimum 5.
    EXPECT_EQ(o.retries, 10);
    EXPECT_EQ(o.retryInterval, 5);
    // Text that is not a number, abc, falls back to the default 30.
    EXPECT_EQ(o.noopInterval, 30);
    // $10 reads as 16, so the ini reader takes a $ hexadecimal prefix, and 16 lies inside the
    // timeout range.
    EXPECT_EQ(o.timeOut, 16);
    // A proxy type of 9 is beyond the list and resets to 0. The port x is not a number and shows
    // as the text 21.
    EXPECT_EQ(o.proxyType, 0);
    EXPECT_EQ(o.proxyPortText, "21");
    setBytes(path(), "[Option]\nConnectProxyType=-1\nconnectretries=5\n");
    // A negative type also resets to 0, while the lower-case retries key in the same file still
    // reads as 5.
    EXPECT_EQ(LoadOptions(ini).proxyType, 0);
    EXPECT_EQ(LoadOptions(ini).retries, 5);
}

// The port is kept as text. The save path writes text that is not a number as 21, while
// engineSettings turns the same text into port 0 for the engine, and this test pins both outcomes.
TEST_F(Options, BadProxyPortIsSavedAs21AndAppliedAs0)
{
    ConnectOptions o;
    o.proxyType = 2;
    o.proxyServer = QStringLiteral("gate");
    o.proxyPortText = QStringLiteral("abc");
    ASSERT_TRUE(SaveOptions(ini, o));
    EXPECT_EQ(ini.ReadString(config::SectionOption, config::ConnectProxyPort, ""), "21");
    const EngineSettings s = engineSettings(o);
    // applyProxy follows the proxy type (2 here), not whether the port is valid.
    EXPECT_TRUE(s.applyProxy);
    EXPECT_EQ(s.proxyPort, 0);
    EXPECT_EQ(s.proxyType, 2);
    EXPECT_EQ(s.proxyServer, "gate");
}

TEST_F(Options, ProxyValuesReachTheEngineOnlyWithAProxyType)
{
    // With type 0 the proxy server is not passed on, left empty, yet every non-proxy setting still
    // reaches the engine unchanged.
    ConnectOptions o = everythingChanged();
    o.proxyType = 0;
    EngineSettings s = engineSettings(o);
    EXPECT_FALSE(s.applyProxy);
    EXPECT_TRUE(s.proxyServer.isEmpty());
    EXPECT_EQ(s.retries, 7);
    EXPECT_EQ(s.retryInterval, 55);
    EXPECT_EQ(s.noopInterval, 99);
    EXPECT_EQ(s.timeOut, 1);
    EXPECT_FALSE(s.passive);
    EXPECT_FALSE(s.cache);
    // Type 3 passes on the proxy user, password, type and the port parsed from 8021.
    o.proxyType = 3;
    s = engineSettings(o);
    EXPECT_TRUE(s.applyProxy);
    EXPECT_EQ(s.proxyUsername, QStringLiteral("代理用户"));
    EXPECT_EQ(s.proxyPassword, "p=w;d");
    EXPECT_EQ(s.proxyPort, 8021);
    EXPECT_EQ(s.proxyType, 3);
}

TEST_F(Options, DialogCreationLoadsAndAppliesWithoutWriting)
{
    setBytes(path(), "[Option]\nConnectProxyType=2\nConnectProxyServer=gate\nConnectProxyPort=3128\n");
    RecordingEngine engine;
    // Construction reads the file and applies it to the engine exactly once, then fills the type
    // combo and port box from it.
    TSetForm form(&ini, &engine);
    ASSERT_EQ(engine.received.size(), 1);
    EXPECT_TRUE(engine.received[0].applyProxy);
    EXPECT_EQ(engine.received[0].proxyType, 2);
    EXPECT_EQ(engine.received[0].proxyPort, 3128);
    EXPECT_EQ(form.findChild<QComboBox *>("SetConnectProxyType")->currentIndex(), 2);
    EXPECT_EQ(form.findChild<QLineEdit *>("SetConnectProxyPort")->text(), "3128");
    // 3 is the number of keys planted above. Any write by the window would add the remaining keys.
    EXPECT_EQ(ini.ReadSection(config::SectionOption).size(), 3);
}

TEST_F(Options, DialogShowsDefaultsAndOkSavesEveryKey)
{
    RecordingEngine engine;
    TSetForm form(&ini, &engine);
    // An empty file yields default controls. The retry maximum 10 and retry-interval minimum 5
    // match the bounds LoadOptions enforces.
    EXPECT_EQ(form.controlValues(), ConnectOptions{});
    EXPECT_EQ(form.findChild<QSpinBox *>("SetConnectRetries")->maximum(), 10);
    EXPECT_EQ(form.findChild<QSpinBox *>("SetConnectRetryInterval")->minimum(), 5);
    EXPECT_EQ(form.findChild<QSpinBox *>("SetConnectNoopInterval")->minimum(), 10);
    EXPECT_EQ(form.findChild<QSpinBox *>("SetConnectTimeOut")->maximum(), 100);
    EXPECT_FALSE(QFile::exists(path()));

    const ConnectOptions changed = everythingChanged();
    // A zero-delay timer fires only once OpenFromMenu's modal loop runs, the first moment the
    // shown dialog can be driven.
    QTimer::singleShot(0, &form, [&] {
        // Showing reloads the file; type the changes after that, then OK on the proxy page.
        form.setControlValues(changed);
        form.findChildren<QPushButton *>().size();
        form.findChild<QTabWidget *>("SetPages")->setCurrentIndex(1);
        // Clicks the first visible default button and returns at once, because accepting the
        // dialog ends the loop.
        for (QPushButton *b : form.findChildren<QPushButton *>())
            if (b->isVisible() && b->isDefault()) {
                b->click();
                return;
            }
    });
    // Accepted means every changed value was saved, as LoadOptions confirms, and the last settings
    // applied equal those derived from the changed values.
    EXPECT_EQ(form.OpenFromMenu(), QDialog::Accepted);
    EXPECT_EQ(LoadOptions(ini), changed);
    EXPECT_EQ(engine.received.back(), engineSettings(changed));
    // Opening from the menu gives the window at least MenuClientWidth by MenuClientHeight.
    EXPECT_GE(form.width(), TSetForm::MenuClientWidth);
    EXPECT_GE(form.height(), TSetForm::MenuClientHeight);
}

TEST_F(Options, ProxyPortAboveTheLastPortIsRefused)
{
    RecordingEngine engine;
    TSetForm form(&ini, &engine);
    // Settings applied during construction are counted first, so the final loop checks only those
    // applied while the dialog was open.
    const qsizetype applied = engine.received.size();
    QStringList shown;
    // Records each message text instead of showing a box, so no second modal loop blocks the test.
    // The hook is cleared right after the dialog returns.
    ui::SetMessageBoxHook([&](ui::MessageKind, const QString &text) {
        shown << text;
        return true;
    });
    QTimer::singleShot(0, &form, [&] {
        ConnectOptions o = form.controlValues();
        o.proxyType = 1;
        // 70000 is beyond 65535. OK must show exactly PortTooLargeText once and keep the dialog
        // open.
        o.proxyPortText = QStringLiteral("70000");
        form.setControlValues(o);
        form.findChild<QTabWidget *>("SetPages")->setCurrentIndex(1);
        for (QPushButton *b : form.findChildren<QPushButton *>())
            if (b->isVisible() && b->isDefault())
                b->click();
        // Still open after the refusal: leave without saving.
        form.reject();
    });
    EXPECT_EQ(form.OpenFromMenu(), QDialog::Rejected);
    ui::SetMessageBoxHook({});
    EXPECT_EQ(shown, QStringList{PortTooLargeText()});
    EXPECT_FALSE(QFile::exists(path()));
    // Anything applied while the dialog was open, including on showing, must carry no proxy,
    // because the refused values never took effect.
    for (qsizetype i = applied; i < engine.received.size(); ++i)
        EXPECT_FALSE(engine.received[i].applyProxy) << i;
}

// Cancel leaves the typed 9 in the controls and writes nothing. The next showing reloads the still
// absent file, bringing back the default 3 and applying it once more.
TEST_F(Options, CancelKeepsTypingUntilTheNextShowing)
{
    RecordingEngine engine;
    TSetForm form(&ini, &engine);
    QTimer::singleShot(0, &form, [&] {
        form.findChild<QSpinBox *>("SetConnectRetries")->setValue(9);
        form.reject();
    });
    form.OpenFromMenu();
    EXPECT_EQ(form.controlValues().retries, 9);
    EXPECT_FALSE(QFile::exists(path()));
    // Counted after the first showing, so the +1 below is exactly the one apply made by the second
    // showing.
    const int applied = int(engine.received.size());
    QTimer::singleShot(0, &form, [&] { form.reject(); });
    form.OpenFromMenu();
    EXPECT_EQ(form.controlValues().retries, 3);
    EXPECT_EQ(engine.received.size(), applied + 1);
    EXPECT_EQ(engine.received.back().retries, 3);
}

TEST_F(Options, TextsAndHintsFollowTheLanguage)
{
    // A null target is accepted for a window that only shows texts. SetTexts rereads every
    // caption, label, hint and tab title for the current script, so calling it again after a
    // switch updates an open window.
    TSetForm form(&ini, nullptr);
    ui::SetUseSimplified(true);
    form.SetTexts();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(form.labelText("SetConnectRetries"), QStringLiteral("连接重试计数           次"));
    EXPECT_EQ(form.labelText("SetConnectNoopInterval"), QStringLiteral("发送保持活动命令       秒"));
    EXPECT_EQ(form.labelText("SetConnectProxyType"), QStringLiteral("类型："));
    EXPECT_EQ(form.hintText("SetConnectTimeOut"), QStringLiteral("连接服务器超时的间隔时间"));
    EXPECT_EQ(form.hintText("SetConnectCache"), QStringLiteral("缓存站点文件夹列表，可加速显示"));
    EXPECT_EQ(form.findChild<QTabWidget *>("SetPages")->tabText(0), QStringLiteral("常 规"));

    ui::SetUseSimplified(false);
    form.SetTexts();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("設置"));
    EXPECT_EQ(form.labelText("SetConnectRetries"), QStringLiteral("連接重試計數           次"));
    EXPECT_EQ(form.labelText("SetConnectAnonymous"), QStringLiteral("匿名用戶"));
    EXPECT_EQ(form.labelText("SetConnectPassive"), QStringLiteral("使用被動模式"));
    EXPECT_EQ(form.labelText("SetConnectProxyServer"), QStringLiteral("主機："));
    EXPECT_EQ(form.hintText("SetConnectProxyUserName"), QStringLiteral("某些代理服務器需要提供用戶認證，這裏是認證用戶名"));
    EXPECT_EQ(form.findChild<QTabWidget *>("SetPages")->tabText(0), QStringLiteral("常 規"));
    // The language setting is global, so it is restored for the tests that follow.
    ui::SetUseSimplified(true);
}

// The proxy types and the double-click actions read as words of the
// interface language, never as internal names; the index stays the engine's.
TEST_F(Options, DropDownsSpeakTheLanguage)
{
    RecordingEngine engine;
    // Each pass builds a fresh form under the chosen script, and one engine serves both.
    for (bool simplified : {true, false}) {
        ui::SetUseSimplified(simplified);
        TSetForm form(&ini, &engine);
        form.SetTexts();
        auto *proxy = form.findChild<QComboBox *>("SetConnectProxyType");
        ASSERT_EQ(proxy->count(), ProxyTypeCount);
        for (int i = 0; i < proxy->count(); ++i) {
            // Every proxy-type entry must equal proxyTypeNames for that script at the same index,
            // so the combo index stays the value handed to the engine.
            EXPECT_FALSE(proxy->itemText(i).contains(QStringLiteral("proxy"))) << proxy->itemText(i).toStdString();
            EXPECT_EQ(proxy->itemText(i), proxyTypeNames(simplified).at(i));
        }
        for (const char *name : {"SetRemoteFileDoubleClick", "SetLocalFileDoubleClick"}) {
            auto *box = form.findChild<QComboBox *>(name);
            ASSERT_NE(box, nullptr) << name;
            // Both double-click boxes hold FileDoubleClickCount entries, and the first is the
            // no-action choice.
            ASSERT_EQ(box->count(), FileDoubleClickCount);
            EXPECT_EQ(box->itemText(0), simplified ? QStringLiteral("无操作") : QStringLiteral("無操作"));
        }
        EXPECT_EQ(form.findChild<QCheckBox *>("SetConfirmTransfer")->text(),
                  simplified ? QStringLiteral("传输前确认") : QStringLiteral("傳輸前確認"));
    }
    ui::SetUseSimplified(true);
    // proxyTypeNames takes the script as an argument, so either list can be read without changing
    // the global setting.
    EXPECT_EQ(proxyTypeNames(true).at(2), QStringLiteral("USER 主机名!用户名"));
    EXPECT_EQ(proxyTypeNames(false).at(5), QStringLiteral("USER 用戶名@主機名"));
}

// The transfer habits: ask first and do nothing on a double click by
// default; stored values out of range fall back to that.
TEST_F(Options, TransferHabitsDefaultToTheOldBehaviour)
{
    // An absent file gives confirmation on and no action on either double click.
    EXPECT_TRUE(LoadOptions(ini).confirmTransfer);
    EXPECT_EQ(LoadOptions(ini).remoteDoubleClick, FileDoubleClick::Nothing);
    EXPECT_EQ(LoadOptions(ini).localDoubleClick, FileDoubleClick::Nothing);
    // 1 is a valid choice and reads as Transfer, while 7 is out of range and falls back to
    // Nothing.
    setBytes(path(), "[Option]\nConfirmTransfer=0\nRemoteFileDoubleClick=1\nLocalFileDoubleClick=7\n");
    const ConnectOptions o = LoadOptions(ini);
    EXPECT_FALSE(o.confirmTransfer);
    EXPECT_EQ(o.remoteDoubleClick, FileDoubleClick::Transfer);
    EXPECT_EQ(o.localDoubleClick, FileDoubleClick::Nothing);
    ConnectOptions changed;
    changed.localDoubleClick = FileDoubleClick::AddToQueue;
    // Saving writes the double-click choice as its index, 2 for AddToQueue, and the confirmation
    // flag as 1.
    ASSERT_TRUE(SaveOptions(ini, changed));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Option"), QStringLiteral("LocalFileDoubleClick"), QString()), QStringLiteral("2"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Option"), QStringLiteral("ConfirmTransfer"), QString()), QStringLiteral("1"));
    EXPECT_EQ(LoadOptions(ini), changed);
}
