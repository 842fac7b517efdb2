// The real message boxes as the user meets them: the buttons each kind
// offers in both languages, the default button, line breaks by CR alone, and
// Qt's own texts (file dialogs) following the interface language.

#include "ui/MessageBoxes.h"
#include "ui/ToolkitStrings.h"

#include "../support/PrintQString.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace ui;

namespace {

// What a box showed before it was answered. The button texts are sorted so that a comparison does
// not depend on the order in which the box lays its buttons out.
struct Seen
{
    QStringList buttons;
    QString defaultButton;
    QString text;
};

// Runs `show` (which opens a box), records the box and clicks the button
// with the text `click`.
Seen answer(const std::function<bool()> &show, const QString &click, bool *result)
{
    Seen seen;
    // A zero-delay timer fires only once `show` has entered the box's own modal event loop, so the
    // box is by then the active modal widget. The lambda captures by reference, which holds
    // because `answer` does not return before `show` does.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // ASSERT_NE inside the lambda returns only from the lambda, so when no message box is
        // found nothing is recorded or clicked.
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        seen.buttons.sort();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        seen.text = box->text();
        // Clicking a message box button closes the box. That ends `show`, whose return value is
        // then written through `result`.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == click)
                b->click();
    });
    *result = show();
    return seen;
}

class MessageBoxesTest : public ::testing::Test
{
protected:
    // Tests switch the string table, and this puts SimpleChina back so that each test starts from
    // the same language.
    void TearDown() override { SetToolkitStrings(StringTable::SimpleChina); }
};

} // namespace

TEST_F(MessageBoxesTest, EachKindOffersItsButtonsInTheLanguage)
{
    struct Case {
        const char *what;
        StringTable table;
        std::function<bool()> show;
        QStringList buttons; // sorted
        QString defaultButton;
        QString click;
        bool result;
    };
    const QString s = QStringLiteral("   确定吗？");
    // ShowError returns nothing, so its lambda returns true only to fit the `bool()` type. For
    // that row, what the row checks is the single button and that it is the default.
    const Case cases[] = {
        {"confirmation, OK", StringTable::SimpleChina, [&] { return Confirm(nullptr, s); },
         {QStringLiteral("取  消"), QStringLiteral("确  定")}, QStringLiteral("确  定"), QStringLiteral("确  定"), true},
        {"confirmation, Cancel", StringTable::SimpleChina, [&] { return Confirm(nullptr, s); },
         {QStringLiteral("取  消"), QStringLiteral("确  定")}, QStringLiteral("确  定"), QStringLiteral("取  消"), false},
        {"confirmation, Traditional", StringTable::MuiltChina, [&] { return Confirm(nullptr, s); },
         {QStringLiteral("取  消"), QStringLiteral("確  定")}, QStringLiteral("確  定"), QStringLiteral("確  定"), true},
        {"yes/no question", StringTable::SimpleChina, [&] { return AskYesNo(nullptr, s); },
         {QStringLiteral("否"), QStringLiteral("是")}, QStringLiteral("是"), QStringLiteral("否"), false},
        {"warning: the refusing button is the default", StringTable::SimpleChina,
         [&] { return AskWarning(nullptr, s, QStringLiteral("查看"), QStringLiteral("拒  绝")); },
         {QStringLiteral("拒  绝"), QStringLiteral("查看")}, QStringLiteral("拒  绝"), QStringLiteral("查看"), true},
        {"error", StringTable::SimpleChina, [&] { ShowError(nullptr, s); return true; },
         {QStringLiteral("确  定")}, QStringLiteral("确  定"), QStringLiteral("确  定"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetToolkitStrings(c.table);
        // `result` starts as the opposite of the expected answer, so a row passes only if `show`
        // really wrote it. For the Cancel row the expectation is false, so `result` starts true.
        bool result = !c.result;
        const Seen seen = answer(c.show, c.click, &result);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(MessageBoxesTest, ACarriageReturnAloneBreaksTheLine)
{
    // A lone CR, a CR LF pair and a lone LF each give one break. In "\n\r" the LF is one break and
    // the CR after it is a second, which is how "c\n\rd" becomes "c\n\nd".
    EXPECT_EQ(MessageBoxText(QStringLiteral("a\rb\r\nc\n\rd")), QStringLiteral("a\nb\nc\n\nd"));
    bool result = false;
    // The text the box really shows is checked as well. There, two CRs become an empty line
    // between the sentences.
    const Seen seen = answer([] { return Confirm(nullptr, QStringLiteral("   文件“x”已经存在.\r\r   是否覆盖此文件？")); },
                             QStringLiteral("取  消"), &result);
    EXPECT_EQ(seen.text, QStringLiteral("   文件“x”已经存在.\n\n   是否覆盖此文件？"));
}

TEST_F(MessageBoxesTest, QtsOwnTextsFollowTheLanguage)
{
    SetToolkitStrings(StringTable::SimpleChina);
    // The failure message names the package and script that supply Qt's translation files, without
    // which nothing is translated.
    ASSERT_TRUE(QtTranslationsLoaded()) << "Qt's translations (qt6-translations-l10n, scripts/common.sh)";
    const QString simplified = QCoreApplication::translate("QFileDialog", "&Open");
    SetToolkitStrings(StringTable::MuiltChina);
    ASSERT_TRUE(QtTranslationsLoaded());
    const QString traditional = QCoreApplication::translate("QFileDialog", "&Open");
    // Both tables must replace QFileDialog's untranslated "&Open" and must differ from each other,
    // which shows that each table loads its own Qt translation.
    EXPECT_NE(simplified, QStringLiteral("&Open"));
    EXPECT_NE(traditional, QStringLiteral("&Open"));
    EXPECT_NE(simplified, traditional);
}
