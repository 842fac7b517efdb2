/*
 * Unit tests for the transfer-queue model and its helpers: size formatting, local file sizes,
 * remote path joining, the GBK-encoded QueueEntry rows, the bulk upload and download adders, and
 * TQueueModel's rows, ids and display. Most model tests wrap the model in CheckedModel, so
 * QAbstractItemModelTester watches its signals and any warning raised meanwhile can be checked
 * through problemsSeen(). Expected rows are built with QueueEntry::make, so they go through the
 * same encoding as the rows the code under test creates.
 */
#include "queue/QueueModel.h"

#include "listing/FileInfo.h"
#include "platform/TextCodec.h"

#include "../support/PrintQString.h"
#include "QueueEntryPrint.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace queue;

namespace {

// Gives the GBK bytes of a UTF-8 literal. Rows store captions, sizes and statuses in this form, so
// expectations can still be written as readable text.
QByteArray gbk(const char *utf8) { return platform::toGbk(QString::fromUtf8(utf8)); }

// Builds a plain upload row whose caption is the given text. Tests use that caption as the row's
// name when checking order.
QueueEntry named(const char *caption)
{
    return QueueEntry::make(QString::fromUtf8(caption), QStringLiteral("1 KB"), UploadAction(), "/pub");
}

// Reads each row's local-path cell in row order, so a test can compare the whole queue order as
// one joined string such as "abc".
QStringList captions(const TQueueModel &m)
{
    QStringList out;
    for (int i = 0; i < m.count(); ++i)
        out << m.text(i, LocalPathColumn);
    return out;
}

// Qt's model checker, reporting through warnings that the test collects.
class CheckedModel
{
public:
    // Warning mode makes the tester report problems through qWarning instead of aborting, and
    // collect() then records them.
    CheckedModel() : tester_(&model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        // The list is a shared static, so it is emptied here to drop anything an earlier instance
        // collected.
        problems().clear();
        previous_ = qInstallMessageHandler(&CheckedModel::collect);
    }
    // Restores whichever handler was active before, so later messages reach the usual output
    // again.
    ~CheckedModel() { qInstallMessageHandler(previous_); }
    QStringList problemsSeen() const { return problems(); }

    TQueueModel model;

private:
    // This is a function-local static because collect() must be a plain function pointer for
    // qInstallMessageHandler and cannot reach an instance.
    static QStringList &problems()
    {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Debug and info output is ignored. Warnings, criticals and fatals are kept with their
        // logging category prefixed, or an empty prefix when there is no category.
        if (type != QtDebugMsg && type != QtInfoMsg)
            problems() << QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") + text;
    }

    // Declared after model, so model is already constructed when its address is passed to the
    // tester, and the tester is destroyed first.
    QAbstractItemModelTester tester_;
    QtMessageHandler previous_ = nullptr;
};

// ---------------------------------------------------------------------------

TEST(FormatSizeKB, RoundsUpToKilobytesWithGroupedDigits)
{
    // 1 << 30 bytes. The 5 GiB case then expects 5 * 1,048,576 = 5,242,880 KB, a value beyond 32
    // bits.
    const qint64 gib = qint64(1) << 30;
    // The cases pin rounding up to whole kilobytes. 1025 bytes is ceil(1025 / 1024) = 2 KB, and
    // 999 * 1024 + 1 gives 1,000 KB with digit grouping. The qint64 maximum gives 2^53 =
    // 9,007,199,254,740,992 KB. Zero and every negative value, down to the minimum, print as 0 KB.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 KB"},
        {-1, "0 KB"},
        {std::numeric_limits<qint64>::min(), "0 KB"},
        {1, "1 KB"},
        {1023, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {999 * 1024, "999 KB"},
        {999 * 1024 + 1, "1,000 KB"},
        {1048576, "1,024 KB"},
        {1048577, "1,025 KB"},
        {qint64(0x7FFFFFFF), "2,097,152 KB"},
        {5 * gib, "5,242,880 KB"},
        {std::numeric_limits<qint64>::max(), "9,007,199,254,740,992 KB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatSizeKB(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(GetLocalFileSize, FilesFoldersAndNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates a file of exactly the given size and returns its full path. Failures are reported
    // but do not stop the test.
    const auto makeFile = [&](const QString &name, qint64 size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return f.fileName();
    };
    const QString empty = makeFile("empty", 0);
    // A non-ASCII file name must be found by its Unicode path like any other file.
    const QString small = makeFile(QString::fromUtf8("中文.bin"), 1025);
    const QString big = makeFile("big", qint64(5) << 30); // sparse: takes no room
    QDir(dir.path()).mkdir("sub");

    // An existing folder reports 0. A missing entry, a missing entry inside an existing folder and
    // an empty path all report -1, so callers can tell an absent file from an empty one.
    const struct
    {
        QString path;
        qint64 size;
    } cases[] = {
        {empty, 0},
        {small, 1025},
        {big, qint64(5) << 30},
        {dir.filePath("sub"), 0},
        {dir.filePath("missing"), -1},
        {dir.filePath("sub/missing"), -1},
        {QString(), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetLocalFileSize(c.path), c.size) << c.path.toStdString();
}

TEST(FullRemotePath, JoinsOrKeepsAbsoluteNames)
{
    // A name starting with "/" is absolute and is returned unchanged. Otherwise the folder and
    // name are joined with exactly one slash, so "/pub/" is not doubled and an empty folder yields
    // "/a". The last case checks that non-ASCII bytes pass through untouched.
    const struct
    {
        QByteArray folder, name, path;
    } cases[] = {
        {"/pub", "a.zip", "/pub/a.zip"},
        {"/pub/", "a.zip", "/pub/a.zip"},
        {"/", "a.zip", "/a.zip"},
        {"/pub", "/x/y", "/x/y"},
        {"/", "/x/y", "/x/y"},
        {"", "/x/y", "/x/y"},
        {"", "a", "/a"},
        {"/pub", "sub dir", "/pub/sub dir"},
        {"/\xb2\xe2", "\xca\xd4", "/\xb2\xe2/\xca\xd4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FullRemotePath(c.folder, c.name), c.path) << c.folder.toStdString() << " + " << c.name.toStdString();
}

TEST(QueueEntry, MadeEntriesHoldGbkBytesAndRawRemotePath)
{
    // make stores the caption, size and status as GBK bytes, the action as given and the remote
    // path exactly as passed. The subItems order is size, action, remote path, status.
    const QueueEntry e = QueueEntry::make(QString::fromUtf8("C:\\下载"), FolderMarker(), DownloadAction(),
                                          "/\xb2\xe2\xca\xd4", StatusFailed(false));
    EXPECT_EQ(e.caption, gbk("C:\\下载"));
    ASSERT_EQ(e.subItems.size(), 4);
    EXPECT_EQ(e.subItems[0], gbk("文件夹"));
    EXPECT_EQ(e.subItems[1], "<==");
    EXPECT_EQ(e.subItems[2], "/\xb2\xe2\xca\xd4");
    EXPECT_EQ(e.subItems[3], gbk("錯誤"));
    EXPECT_EQ(e.imageIndex, 0);
    // The folder marker as size makes this a folder row, and the download arrow keeps it from
    // counting as an upload.
    EXPECT_TRUE(e.isFolder());
    EXPECT_FALSE(e.isUpload());
    // localPath and status give back the same strings that were passed to make.
    EXPECT_EQ(e.localPath(), QString::fromUtf8("C:\\下载"));
    EXPECT_EQ(e.status(), QString::fromUtf8("錯誤"));

    // This row holds only a size cell. Reading cells it lacks yields empty values rather than
    // going out of range, and neither flag is set.
    QueueEntry shortRow;
    shortRow.subItems = {"12 KB"};
    EXPECT_EQ(shortRow.remotePath(), QByteArray());
    EXPECT_EQ(shortRow.action(), QString());
    EXPECT_FALSE(shortRow.isUpload());
    EXPECT_FALSE(shortRow.isFolder());
}

TEST(QueueTexts, MarkersAndStatusTexts)
{
    // Transferring and failed texts take a language flag, true for simplified and false for
    // traditional. The folder marker and the cancelled text take none.
    EXPECT_EQ(FolderMarker(), QString::fromUtf8("文件夹"));
    EXPECT_EQ(UploadAction(), QStringLiteral("==>"));
    EXPECT_EQ(DownloadAction(), QStringLiteral("<=="));
    EXPECT_EQ(StatusTransferring(true), QString::fromUtf8("正在传送"));
    EXPECT_EQ(StatusTransferring(false), QString::fromUtf8("正在傳送"));
    EXPECT_EQ(StatusFailed(true), QString::fromUtf8("错误"));
    EXPECT_EQ(StatusFailed(false), QString::fromUtf8("錯誤"));
    EXPECT_EQ(StatusCancelled(), QString::fromUtf8("已取消"));
}

// ---------------------------------------------------------------------------

TEST(AddUploadEntries, FoldersFirstThenFilesInListOrder)
{
    // A 1025-byte file, so its row is expected to show "2 KB" after rounding up.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(1025));
    f.close();

    CheckedModel checked;
    TQueueModel &q = checked.model;
    q.append(named("existing"));
    // The spy is created after the first append, so only the adder's insertion is counted.
    QSignalSpy inserted(&q, &QAbstractItemModel::rowsInserted);

    const QString folderB = QString::fromUtf8("C:\\文件\\b");
    // Both folders and the file are appended after the existing row. Folders come before files,
    // each group keeps the order given, and every new row gets an empty status.
    AddUploadEntries(q, false, {folderB, "C:\\a"}, "/pub", {f.fileName()});

    const QList<QueueEntry> expected = {
        named("existing"),
        QueueEntry::make(folderB, FolderMarker(), "==>", "/pub", ""),
        QueueEntry::make("C:\\a", FolderMarker(), "==>", "/pub", ""),
        QueueEntry::make(f.fileName(), "2 KB", "==>", "/pub", ""),
    };
    EXPECT_EQ(q.entries(), expected);
    // All three new rows arrive in a single rowsInserted covering rows 1 to 3, not one signal per
    // row.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(q.text(1, SizeColumn), QString::fromUtf8("文件夹"));
    EXPECT_TRUE(checked.problemsSeen().isEmpty()) << checked.problemsSeen().join('\n').toStdString();
}

TEST(AddUploadEntries, ClearFirstEmptyListsAndMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This file is never created, so GetLocalFileSize gives -1 and the row shows "0 KB".
    const QString missing = dir.filePath("gone.bin");

    // With clearFirst set, the old row is dropped before adding. When there is nothing to add, or
    // the remote folder is empty, the queue is left as it was even with clearFirst set.
    const struct
    {
        const char *name;
        bool clearFirst;
        QStringList folders;
        QByteArray remote;
        QStringList files;
        QList<QueueEntry> expected;
    } cases[] = {
        {"append", false, {}, "/up", {missing}, {named("old"), QueueEntry::make(missing, "0 KB", "==>", "/up")}},
        {"clear first", true, {}, "/up", {missing}, {QueueEntry::make(missing, "0 KB", "==>", "/up")}},
        {"both lists empty", true, {}, "/up", {}, {named("old")}},
        {"remote folder empty", true, {"C:\\f"}, "", {missing}, {named("old")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh checked model per case keeps problems from one case out of the next.
        CheckedModel checked;
        checked.model.append(named("old"));
        AddUploadEntries(checked.model, c.clearFirst, c.folders, c.remote, c.files);
        EXPECT_EQ(checked.model.entries(), c.expected);
        EXPECT_TRUE(checked.problemsSeen().isEmpty());
    }
}

TEST(AddDownloadEntries, PathsAndSizesFromTheFileList)
{
    // The listing supplies sizes by name. The fourth Add argument is the size text, which the
    // entries below make duplicate, large, malformed, negative, overflowing or non-ASCII.
    TMFtpFileInfoList list;
    list.Add("a.zip", "-rw-r--r--", "", "1025", "", "", "", "");
    list.Add("a.zip", "-rw-r--r--", "", "99999999", "", "", "", ""); // a later duplicate: not used
    list.Add("Big.iso", "-rw-r--r--", "", "5368709120", "", "", "", "");
    list.Add("odd", "-rw-r--r--", "", "9/18", "", "", "", "");
    list.Add("neg", "-rw-r--r--", "", "-5", "", "", "", "");
    list.Add("over", "-rw-r--r--", "", "99999999999999999999999", "", "", "", "");
    list.Add("\xb2\xe2\xca\xd4", "-rw-r--r--", "", "1048576", "", "", "", "");

    CheckedModel checked;
    TQueueModel &q = checked.model;
    const QString local = QString::fromUtf8("D:\\下载");
    // Folder names are joined onto "/pub" like file names. Every row, folder or file, gets the
    // same local folder as its caption.
    AddDownloadEntries(q, false, {"sub", "/abs/folder"}, local,
                       {"a.zip", "Big.iso", "odd", "neg", "over", "missing", "\xb2\xe2\xca\xd4", "/pub/a.zip"},
                       "/pub", list);

    // Folders come first. File sizes come from the first listing entry with that name. Malformed,
    // negative or out-of-range size text gives 0 KB, as does a name absent from the listing.
    // 5368709120 bytes is exactly 5 GiB, so 5,242,880 KB.
    const struct
    {
        QByteArray remote;
        const char *size;
    } expected[] = {
        {"/pub/sub", "文件夹"},
        {"/abs/folder", "文件夹"},
        {"/pub/a.zip", "2 KB"},
        {"/pub/Big.iso", "5,242,880 KB"},
        {"/pub/odd", "0 KB"},
        {"/pub/neg", "0 KB"},
        {"/pub/over", "0 KB"},
        {"/pub/missing", "0 KB"},
        {"/pub/\xb2\xe2\xca\xd4", "1,024 KB"},
        {"/pub/a.zip", "0 KB"}, // looked up by the name as given, which is not in the list
    };
    ASSERT_EQ(q.count(), int(std::size(expected)));
    for (int i = 0; i < q.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q.entry(i), QueueEntry::make(local, QString::fromUtf8(expected[i].size), "<==", expected[i].remote));
        // The caption holds the GBK bytes of the local folder.
        EXPECT_EQ(q.entry(i).caption, gbk("D:\\下载"));
    }
    // The remote-path column displays decoded text, not the raw bytes stored in the row.
    EXPECT_EQ(q.text(8, RemotePathColumn), QString::fromUtf8("/pub/测试"));
    EXPECT_TRUE(checked.problemsSeen().isEmpty());
}

TEST(AddDownloadEntries, ClearFirstAndNothingToAdd)
{
    // The listing is empty, so every file row gets 0 KB.
    const TMFtpFileInfoList none;
    // With remote folder "/", folder "d" becomes "/d". As with uploads, an empty local folder or
    // two empty lists leave the queue unchanged even with clearFirst set.
    const struct
    {
        const char *name;
        bool clearFirst;
        QList<QByteArray> folders;
        QString local;
        QList<QByteArray> files;
        QList<QueueEntry> expected;
    } cases[] = {
        {"clear first", true, {"d"}, "C:\\x", {}, {QueueEntry::make("C:\\x", FolderMarker(), "<==", "/d")}},
        {"append", false, {}, "C:\\x", {"f"}, {named("old"), QueueEntry::make("C:\\x", "0 KB", "<==", "/f")}},
        {"both lists empty", true, {}, "C:\\x", {}, {named("old")}},
        {"local folder empty", true, {"d"}, "", {"f"}, {named("old")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TQueueModel q;
        q.append(named("old"));
        AddDownloadEntries(q, c.clearFirst, c.folders, c.local, c.files, "/", none);
        EXPECT_EQ(q.entries(), c.expected);
    }
}

// ---------------------------------------------------------------------------

TEST(TQueueModel, MoveOntoKeepsIdsAndPersistentIndexes)
{
    // moveOnto moves the row at from to position target and returns its new row. For example, 0
    // onto 2 turns "abc" into "bca" and returns 2. A target outside the rows leaves the order
    // alone and returns from, an invalid from returns -1, and from == target changes nothing.
    const struct
    {
        int from, target;
        const char *after;
        int result;
    } cases[] = {
        {0, 2, "bca", 2}, {2, 0, "cab", 0}, {0, 1, "bac", 1}, {1, 0, "bac", 0}, {1, 2, "acb", 2},
        {2, 1, "acb", 1}, {1, 1, "abc", 1}, {0, 3, "abc", 0}, {0, -1, "abc", 0}, {3, 0, "abc", -1},
        {-1, 0, "abc", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " onto " << c.target);
        CheckedModel checked;
        TQueueModel &q = checked.model;
        // Ids and persistent indexes are taken before the move, so the checks below can show they
        // follow their rows.
        QList<TQueueModel::Id> ids;
        for (const char *name : {"a", "b", "c"})
            ids << q.append(named(name));
        QList<QPersistentModelIndex> cells;
        for (int row = 0; row < 3; ++row)
            cells << QPersistentModelIndex(q.index(row, StatusColumn));

        EXPECT_EQ(q.moveOnto(c.from, c.target), c.result);

        EXPECT_EQ(captions(q).join(""), QString::fromLatin1(c.after));
        // Each original row, found again by its id, still holds its own caption. Its persistent
        // index moved with it and kept the same column.
        for (int i = 0; i < 3; ++i) {
            const int row = q.rowOf(ids[i]);
            ASSERT_GE(row, 0);
            EXPECT_EQ(q.text(row, LocalPathColumn), QString(QChar('a' + i)));
            EXPECT_EQ(q.idAt(row), ids[i]);
            EXPECT_EQ(cells[i].row(), row);
            EXPECT_EQ(cells[i].column(), StatusColumn);
        }
        EXPECT_TRUE(checked.problemsSeen().isEmpty()) << checked.problemsSeen().join('\n').toStdString();
    }
}

TEST(TQueueModel, IdsFollowRowsThroughRemovalsAndInsertions)
{
    CheckedModel checked;
    TQueueModel &q = checked.model;
    QList<TQueueModel::Id> ids;
    for (const char *name : {"a", "b", "c", "d", "e"})
        ids << q.append(named(name));
    // Every append hands out a distinct id.
    EXPECT_EQ(QSet<TQueueModel::Id>(ids.begin(), ids.end()).size(), 5);

    // Rows shift after each removal, so once b is gone, index 2 is d.
    q.removeAt(1); // b
    q.removeAt(2); // d
    q.removeAt(7); // nothing
    q.removeAt(-1);
    EXPECT_EQ(captions(q).join(""), "ace");
    // Removed ids map to -1, and the survivors a, c and e now sit at rows 0 to 2.
    const int expectedRows[] = {0, -1, 1, -1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(q.rowOf(ids[i]), expectedRows[i]) << i;

    q.insert(0, named("x"));
    q.insert(99, named("z")); // past the end: appended
    EXPECT_EQ(captions(q).join(""), "xacez");
    // Inserting x at the front shifts a to row 1 and e to row 3. x gets an id not held by any
    // earlier row.
    EXPECT_EQ(q.rowOf(ids[0]), 1);
    EXPECT_EQ(q.rowOf(ids[4]), 3);
    const TQueueModel::Id x = q.idAt(0);
    EXPECT_FALSE(ids.contains(x));

    // Appending a list keeps earlier ids on their rows and gives each new row its own id.
    q.append(QList<QueueEntry>{named("p"), named("q")});
    EXPECT_EQ(q.rowOf(x), 0);
    EXPECT_EQ(q.rowOf(ids[4]), 3);
    EXPECT_NE(q.idAt(5), q.idAt(6));

    // A replaced queue is a new queue: no old id finds a row.
    q.replaceAll({named("a")});
    EXPECT_EQ(q.rowOf(ids[0]), -1);
    EXPECT_EQ(q.rowOf(x), -1);
    // After clear, no id resolves to a row.
    q.clear();
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(q.rowOf(ids[0]), -1);
    EXPECT_TRUE(checked.problemsSeen().isEmpty()) << checked.problemsSeen().join('\n').toStdString();
}

TEST(TQueueModel, CellTextsAndTheirBytes)
{
    CheckedModel checked;
    TQueueModel &q = checked.model;
    q.append(QueueEntry::make("C:\\a", "1 KB", "==>", "/\xe6\xb5\x8b\xe8\xaf\x95")); // UTF-8 "/测试"
    QueueEntry twoSubItems;
    twoSubItems.caption = gbk("中");
    twoSubItems.subItems = {"5 KB", "<=="};
    twoSubItems.imageIndex = 3;
    q.append(twoSubItems);
    // The spy starts after setup, so only the five cell writes below are counted.
    QSignalSpy changed(&q, &QAbstractItemModel::dataChanged);

    EXPECT_EQ(q.text(0, RemotePathColumn), QString::fromUtf8("/测试"));
    EXPECT_EQ(q.data(q.index(0, RemotePathColumn), Qt::DisplayRole).toString(), QString::fromUtf8("/测试"));
    EXPECT_EQ(q.text(1, LocalPathColumn), QString::fromUtf8("中"));
    // A cell past the end of a short row, or a row past the end of the queue, reads as an empty
    // string.
    EXPECT_EQ(q.text(1, StatusColumn), QString());
    EXPECT_EQ(q.text(5, LocalPathColumn), QString());

    // Writing the remote cell as text stores it as GBK bytes, while the displayed text stays the
    // same as before.
    q.setText(0, RemotePathColumn, QString::fromUtf8("/测试"));
    EXPECT_EQ(q.entry(0).remotePath(), gbk("/测试"));
    EXPECT_EQ(q.text(0, RemotePathColumn), QString::fromUtf8("/测试"));
    // setRemotePath keeps the given bytes as they are, without re-encoding.
    q.setRemotePath(0, "/\xb2\xe2\xca\xd4");
    EXPECT_EQ(q.entry(0).remotePath(), "/\xb2\xe2\xca\xd4");
    q.setStatus(0, StatusTransferring(true));
    EXPECT_EQ(q.entry(0).subItems[3], gbk("正在传送"));
    q.setText(0, LocalPathColumn, QString::fromUtf8("C:\\乙"));
    EXPECT_EQ(q.entry(0).caption, gbk("C:\\乙"));

    // A short row grows to hold the cell written.
    q.setStatus(1, StatusCancelled());
    // The action cell keeps "<==", the missing remote cell is filled with an empty value, and the
    // image index is untouched.
    EXPECT_EQ(q.entry(1).subItems, (QList<QByteArray>{"5 KB", "<==", "", gbk("已取消")}));
    EXPECT_EQ(q.entry(1).imageIndex, 3);

    // There is one dataChanged per write: two setText calls, setRemotePath and two setStatus
    // calls. The last one covers just the written status cell.
    ASSERT_EQ(changed.count(), 5);
    const QModelIndex statusCell = q.index(1, StatusColumn);
    EXPECT_EQ(changed.last()[0].toModelIndex(), statusCell);
    EXPECT_EQ(changed.last()[1].toModelIndex(), statusCell);

    q.setText(9, StatusColumn, "x"); // no such row
    // A write to a missing row is dropped and emits nothing.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_TRUE(checked.problemsSeen().isEmpty()) << checked.problemsSeen().join('\n').toStdString();
}

TEST(TQueueModel, HeadersFollowTheLanguage)
{
    TQueueModel q;
    // Headers start out in simplified characters.
    QSignalSpy headers(&q, &QAbstractItemModel::headerDataChanged);
    const char *simplified[] = {"本地路径", "大小", "动作", "远程路径", "状态"};
    const char *traditional[] = {"本地路徑", "大小", "動作", "遠程路徑", "狀態"};
    ASSERT_EQ(q.columnCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(q.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(simplified[i]));
    // Switching language emits one headerDataChanged spanning sections 0 to 4.
    q.setSimplified(false);
    EXPECT_FALSE(q.simplified());
    ASSERT_EQ(headers.count(), 1);
    EXPECT_EQ(headers[0][1].toInt(), 0);
    EXPECT_EQ(headers[0][2].toInt(), 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(q.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(traditional[i]));
    // Switching back emits once more.
    q.setSimplified(true);
    EXPECT_EQ(headers.count(), 2);
    EXPECT_EQ(q.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("动作"));
}

// The folder marker stays "文件夹" in the row (the runners and the queue file
// rely on it); the list shows it in Traditional characters there.
TEST(TQueueModel, TheFolderMarkerIsShownInTheLanguage)
{
    TQueueModel q;
    q.append(QueueEntry::make(QStringLiteral("/l"), FolderMarker(), DownloadAction(), "/pub"));
    q.append(QueueEntry::make(QStringLiteral("/l"), QStringLiteral("1 KB"), DownloadAction(), "/a"));
    QSignalSpy changed(&q, &QAbstractItemModel::dataChanged);
    q.setSimplified(false);
    // A single dataChanged accompanies the switch. Only the displayed folder marker changes, and
    // ordinary sizes such as "1 KB" are shown as stored.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(q.data(q.index(0, SizeColumn), Qt::DisplayRole).toString(), QStringLiteral("文件夾"));
    EXPECT_EQ(q.data(q.index(1, SizeColumn), Qt::DisplayRole).toString(), QStringLiteral("1 KB"));
    EXPECT_TRUE(q.entry(0).isFolder());
    EXPECT_EQ(q.text(0, SizeColumn), QStringLiteral("文件夹"));
    q.setSimplified(true);
    EXPECT_EQ(q.data(q.index(0, SizeColumn), Qt::DisplayRole).toString(), QStringLiteral("文件夹"));
}

TEST(TQueueModel, AlignmentAndFlags)
{
    TQueueModel q;
    q.append(named("a"));
    // Local and remote paths are left-aligned, size is right-aligned, and action and status are
    // centred. All cells are vertically centred.
    const Qt::Alignment expected[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                      Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter};
    for (int c = 0; c < 5; ++c) {
        const QModelIndex cell = q.index(0, c);
        EXPECT_EQ(Qt::Alignment(q.data(cell, Qt::TextAlignmentRole).toInt()), expected[c]) << c;
        const Qt::ItemFlags flags = q.flags(cell);
        EXPECT_TRUE(flags.testFlag(Qt::ItemIsSelectable)) << c;
        EXPECT_TRUE(flags.testFlag(Qt::ItemIsEnabled)) << c;
        // Cells are selectable but never editable, so setData is refused and leaves the text
        // unchanged.
        EXPECT_FALSE(flags.testFlag(Qt::ItemIsEditable)) << c;
    }
    EXPECT_FALSE(q.setData(q.index(0, 0), "x", Qt::EditRole));
    EXPECT_EQ(q.text(0, LocalPathColumn), "a");
}

TEST(TQueueModel, ManyRowsArriveInOneInsertion)
{
    CheckedModel checked;
    TQueueModel &q = checked.model;
    QList<QueueEntry> many;
    // 20000 rows check that a bulk append is one insertion and that the id lookup stays consistent
    // at large row numbers.
    for (int i = 0; i < 20000; ++i)
        many.append(QueueEntry::make(QStringLiteral("C:\\f%1").arg(i), "1 KB", "==>", "/pub"));
    QSignalSpy inserted(&q, &QAbstractItemModel::rowsInserted);
    q.append(many);
    ASSERT_EQ(inserted.count(), 1);
    // There is one rowsInserted whose last row is 19999, so it spans rows 0 through count minus
    // one.
    EXPECT_EQ(inserted[0][2].toInt(), 19999);
    EXPECT_EQ(q.rowCount(), 20000);
    EXPECT_EQ(q.text(19999, LocalPathColumn), "C:\\f19999");
    EXPECT_EQ(q.rowOf(q.idAt(12345)), 12345);
    EXPECT_TRUE(checked.problemsSeen().isEmpty());
}

// A local path GBK cannot hold stays itself in the row: "다운로드" once
// came back as "????" and the download made that folder.
TEST(QueueEntry, LocalPathsGbkCannotHoldStayExact)
{
    const QString paths[] = {
        QString::fromUtf8("/home/u/다운로드"),
        QString::fromUtf8("/home/u/照片 📷"),
        QString::fromUtf8("/home/u/下载"), // GBK holds it: no second copy
        QStringLiteral("/tmp/a?b"),
    };
    TQueueModel q;
    for (const QString &path : paths) {
        const QueueEntry e = QueueEntry::make(path, FolderMarker(), DownloadAction(), "/pub/x");
        EXPECT_EQ(e.localPath(), path) << path.toStdString();
        // unicodeLocalPath stays empty only when a GBK round trip returns the path unchanged;
        // otherwise it holds the exact path that localPath returns. "/tmp/a?b" round-trips, so a
        // literal question mark does not by itself cause the copy.
        EXPECT_EQ(e.unicodeLocalPath.isEmpty(), platform::fromGbk(platform::toGbk(path)) == path) << path.toStdString();
        q.append(e);
        const int row = q.count() - 1;
        EXPECT_EQ(q.text(row, LocalPathColumn), path);
        EXPECT_EQ(q.data(q.index(row, LocalPathColumn), Qt::DisplayRole).toString(), path);
    }
    // Edited through the model (the queue entry editor does this).
    q.setText(2, LocalPathColumn, paths[0]);
    EXPECT_EQ(q.entry(2).localPath(), paths[0]);
    // Writing a GBK-representable path drops the earlier Unicode copy and stores the GBK bytes in
    // the caption.
    q.setText(0, LocalPathColumn, paths[2]);
    EXPECT_EQ(q.entry(0).localPath(), paths[2]);
    EXPECT_TRUE(q.entry(0).unicodeLocalPath.isEmpty());
    EXPECT_EQ(q.entry(0).caption, platform::toGbk(paths[2]));

    // Both ways of adding entries keep them.
    TQueueModel added;
    // Both adders take local paths as QString, so the upload folder, upload file and download
    // folder must all come back exact.
    AddUploadEntries(added, false, {paths[0]}, "/in", {paths[1]});
    AddDownloadEntries(added, false, {}, paths[1], {"a.txt"}, "/pub", TMFtpFileInfoList());
    ASSERT_EQ(added.count(), 3);
    EXPECT_EQ(added.entry(0).localPath(), paths[0]);
    EXPECT_EQ(added.entry(1).localPath(), paths[1]);
    EXPECT_EQ(added.entry(2).localPath(), paths[1]);
}

} // namespace
