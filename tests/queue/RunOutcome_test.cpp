// What the status bar says when a run ends.

#include "queue/RunOutcome.h"

#include "../support/PrintQString.h"

#include <gtest/gtest.h>

using namespace queue;

// Checks the status-bar text for five run outcomes against their simplified and traditional
// wording. It also checks that clean() holds for the row whose text is the bare 完成 and for no
// other row. The failures helper builds n identical records; only their count shows in the
// expected texts, so their paths, direction and empty reason do not matter.
TEST(RunOutcomeText, NamesWhatHappenedInBothLanguages)
{
    auto failures = [](int n) {
        QList<RunFailure> out;
        for (int i = 0; i < n; ++i)
            out.append(RunFailure{QStringLiteral("/l"), QStringLiteral("/r"), true, QString()});
        return out;
    };
    struct Case {
        const char *what;
        RunOutcome outcome;
        const char *simplified;
        const char *traditional;
    };
    const Case cases[] = {
        {"clean", RunOutcome{}, "完成", "完成"},
        {"stopped", RunOutcome{true, false, {}}, "传送已取消", "傳送已取消"},
        {"failures", RunOutcome{false, false, failures(3)}, "3 个项目传送失败", "3 個項目傳送失敗"},
        {"stopped with a failure", RunOutcome{true, false, failures(1)}, "传送已取消，1 个项目传送失败",
         "傳送已取消，1 個項目傳送失敗"},
        {"session lost", RunOutcome{false, true, failures(2)}, "连接已断开，传送中止，2 个项目传送失败",
         "連接已斷開，傳送中止，2 個項目傳送失敗"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunOutcomeText(c.outcome, true), QString::fromUtf8(c.simplified)) << c.what;
        EXPECT_EQ(RunOutcomeText(c.outcome, false), QString::fromUtf8(c.traditional)) << c.what;
        // clean() is expected true only for the default-constructed outcome, the one row whose
        // simplified text is exactly 完成; stopped, lost or failing outcomes must all report false.
        EXPECT_EQ(c.outcome.clean(), QString::fromUtf8(c.simplified) == QStringLiteral("完成")) << c.what;
    }
}
