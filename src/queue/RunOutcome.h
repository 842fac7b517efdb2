#pragma once
// What a transfer run came to, as the window tells the user at its end: the
// entries that failed (with the reason the engine or the runner gave), and
// whether the user stopped it or the session was lost under it. A run that
// ends with nothing of these is "完成".

#include <QList>
#include <QString>

namespace queue {

struct RunFailure
{
    QString localPath;  // as the queue row shows it
    QString remotePath; // decoded for display
    bool upload = false;
    // Why, in the engine's words (translated by the window as a log error
    // line) or the runner's own Chinese text; may be empty.
    QString reason;
};

struct RunOutcome
{
    bool stopped = false;      // Stop was pressed
    bool sessionLost = false;  // the connection ended under the run and did not come back
    QList<RunFailure> failures;

    bool clean() const { return !stopped && !sessionLost && failures.isEmpty(); }
};

// The status bar's text for a finished run: "完成" when nothing went wrong,
// otherwise what happened ("传送已取消", "3 个项目传送失败", both, or the lost
// connection), in the language chosen by `simplified`.
QString RunOutcomeText(const RunOutcome &outcome, bool simplified);

} // namespace queue
