/*
 * Tests the two login prompts. TSiteUser asks for a user name in plain echo and TSitePassword asks
 * for a password with hidden echo, and both take their captions from the current script. Ask runs
 * the prompt modally and returns the text, or nullopt on cancel. OK with an empty field does not
 * close it, each Ask starts empty unless a value is passed in, and SetMessage shows a reason label
 * or, with empty text, hides it.
 */
#include "sites/FtpSitePrompt.h"
#include "ui/Language.h"

#include "../support/PrintQString.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sites;

TEST(SitePrompts, TextsOfBothLanguages)
{
    // Each row pairs a script with the expected user title, password title and OK caption. The
    // cancel caption is the same in both scripts, so it is checked as one literal.
    struct Row { bool simplified; const char *user, *password, *ok; };
    for (const Row &r : {Row{true, "请输入用户名", "请输入密码", "确  定"}, Row{false, "請輸入用戶名", "請輸入密碼", "確  定"}}) {
        ui::SetUseSimplified(r.simplified);
        TSiteUser user;
        TSitePassword password;
        EXPECT_EQ(user.windowTitle(), QString::fromUtf8(r.user));
        EXPECT_EQ(password.windowTitle(), QString::fromUtf8(r.password));
        EXPECT_EQ(user.okButton()->text(), QString::fromUtf8(r.ok));
        EXPECT_EQ(password.cancelButton()->text(), QStringLiteral("取  消"));
    }
    // Restores the global script before the echo-mode checks and the later tests.
    ui::SetUseSimplified(true);
    EXPECT_EQ(TSiteUser().field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(TSitePassword().field()->echoMode(), QLineEdit::Password);
}

TEST(SitePrompts, OkNeedsTextAndEachAskStartsEmpty)
{
    TSitePassword prompt;
    int step = 0;
    QTimer timer;
    // The repeating timer drives both modal Ask calls and does nothing while the prompt is hidden.
    // step counts the actions taken, so the final check of 3 shows each stage ran exactly once.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!prompt.isVisible())
            return;
        switch (step++) {
        case 0:
            EXPECT_TRUE(prompt.field()->text().isEmpty());
            prompt.okButton()->click(); // empty: stays open
            break;
        case 1:
            EXPECT_TRUE(prompt.isVisible());
            prompt.field()->setText(QStringLiteral("secret"));
            // Return in the field accepts like OK, which ends the first Ask with secret.
            emit prompt.field()->returnPressed();
            break;
        case 2:
            // Runs during the second Ask. Its field must be empty again although the first Ask
            // ended with text.
            EXPECT_TRUE(prompt.field()->text().isEmpty()) << prompt.field()->text().toStdString();
            prompt.cancelButton()->click();
            break;
        default:
            break;
        }
    });
    timer.start(5);
    EXPECT_EQ(prompt.Ask(), std::optional<QString>(QStringLiteral("secret")));
    EXPECT_EQ(prompt.Ask(), std::nullopt);
    EXPECT_EQ(step, 3);
}

// After a refused login the prompt says why; the user-name prompt offers the
// name that was refused, ready to be kept or typed over.
TEST(SitePrompts, SayWhyTheyAskAndKeepTheUserName)
{
    TSiteUser prompt;
    EXPECT_FALSE(prompt.messageLabel()->isVisibleTo(&prompt));
    prompt.SetMessage(QStringLiteral("127.0.0.1:21 拒绝了登录（530 Login incorrect.）。"));
    QString shownText, shownMessage;
    bool selected = false;
    // Inspects the prompt from inside Ask. The passed name must be in the field and fully
    // selected, and the label must show the message set before.
    QTimer::singleShot(0, &prompt, [&] {
        shownText = prompt.field()->text();
        selected = prompt.field()->hasSelectedText() && prompt.field()->selectedText() == shownText;
        shownMessage = prompt.messageLabel()->isVisibleTo(&prompt) ? prompt.messageLabel()->text() : QString();
        prompt.okButton()->click();
    });
    EXPECT_EQ(prompt.Ask(QStringLiteral("demo")), std::optional<QString>(QStringLiteral("demo")));
    EXPECT_EQ(shownText, QStringLiteral("demo"));
    EXPECT_TRUE(selected);
    EXPECT_EQ(shownMessage, QStringLiteral("127.0.0.1:21 拒绝了登录（530 Login incorrect.）。"));
    // An empty message hides the label again.
    prompt.SetMessage(QString());
    EXPECT_FALSE(prompt.messageLabel()->isVisibleTo(&prompt));
}
