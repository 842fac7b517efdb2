/*
 * Builds the status bar's end-of-run text. A lost session is reported in place of a stop when both
 * flags are set, and the failure count is joined on with a full-width comma.
 */
#include "queue/RunOutcome.h"

namespace queue {

QString RunOutcomeText(const RunOutcome &outcome, bool simplified)
{
    auto pick = [simplified](const char *s, const char *t) { return QString::fromUtf8(simplified ? s : t); };
    if (outcome.clean())
        return QStringLiteral("完成");
    QString text;
    if (outcome.sessionLost)
        text = pick("连接已断开，传送中止", "連接已斷開，傳送中止");
    else if (outcome.stopped)
        text = pick("传送已取消", "傳送已取消");
    if (!outcome.failures.isEmpty()) {
        const QString failed =
            pick("%1 个项目传送失败", "%1 個項目傳送失敗").arg(outcome.failures.size());
        // With no stop or lost session the failure count stands alone; otherwise it follows the
        // first phrase, e.g. "传送已取消，3 个项目传送失败".
        text = text.isEmpty() ? failed : text + pick("，", "，") + failed;
    }
    return text;
}

} // namespace queue
