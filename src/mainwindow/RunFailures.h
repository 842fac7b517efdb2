#pragma once
// TRunFailuresForm: the entries a transfer run could not move, with the
// reason for each, opened from the status bar after such a run. The entries
// themselves stay in the queue with the status "错误".

#include "queue/RunOutcome.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace mainwindow {

class TRunFailuresForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRunFailuresForm(const QList<queue::RunFailure> &failures, QWidget *parent = nullptr);

    QTreeWidget *list() const { return list_; }

    // The reason as the list shows it: the engine's English texts in the
    // words of the session log (error lines), the runner's own as they are.
    static QString ReasonText(const QString &reason, bool simplified);

private:
    QTreeWidget *list_;
    QPushButton *ok_;
};

} // namespace mainwindow
