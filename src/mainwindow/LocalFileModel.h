#pragma once
// The local pane's file-system model with the column captions, type names
// and sizes in the interface language.

#include <QFileSystemModel>

namespace mainwindow {

class LocalFileModel : public QFileSystemModel
{
    Q_OBJECT
public:
    using QFileSystemModel::QFileSystemModel;

    // Repaints captions and type names after a language switch.
    void languageChanged();
    // Sizes and dates of the shown folder read again. The file-system
    // watcher tells about files that appear and go, not about files that
    // grow: a file a transfer wrote would keep the size it had when it
    // appeared (often 0).
    void refreshDetails();

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex &index, int role) const override;
};

// "12 KB" style sizes, rounded up as file lists show them.
QString formatSizeKB(qint64 bytes);

} // namespace mainwindow
