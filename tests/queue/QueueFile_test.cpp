/*
 * Checks the queue file format from both ends: the exact bytes written by EncodeQueueFile and
 * SaveQueueFile, what DecodeQueueFile and LoadQueueFile accept, and that every refusal leaves the
 * model or the file on disk as it was. Bytes builds the expected bytes apart from the writer. The
 * layout is a 15-byte magic and a u16 entry count, then for each entry a u16 sub-item count, an
 * i32 image index, the caption and the sub-items. Each text is a u16 length and its bytes, and all
 * numbers are little-endian. Witness supplies a filled queue whose rows and ids a failed load must
 * keep.
 */
#include "queue/QueueFile.h"

#include "platform/TextCodec.h"

#include "../support/PrintQString.h"
#include "QueueEntryPrint.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace queue;

namespace {

// Builds expected file bytes piece by piece, independently of the writer.
struct Bytes
{
    QByteArray b;
    Bytes &u8(int v) { b.append(char(v)); return *this; }
    // Low byte first: 0x1234 becomes 34 12.
    Bytes &u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Goes through quint32 so negatives come out in two's complement: -7 is f9 ff ff ff.
    Bytes &i32(qint32 v) { for (int i = 0; i < 4; ++i) u8(int((quint32(v) >> (8 * i)) & 0xFF)); return *this; }
    Bytes &raw(const QByteArray &s) { b.append(s); return *this; }
    Bytes &text(const QByteArray &s) { return u16(int(s.size())).raw(s); }
    // The explicit length keeps the terminating zero byte, where a plain C string constructor
    // would stop.
    Bytes &magic() { return raw(QByteArray("Brambleway-QUE\0", 15)); }
};

// Local-side texts are stored as GBK bytes, so expectations convert their UTF-8 literals the same
// way.
QByteArray gbk(const char *utf8) { return platform::toGbk(QString::fromUtf8(utf8)); }

// Builds a record directly, bypassing QueueEntry::make, so tests can choose any sub-item count and
// any image index, negative ones included.
QueueEntry entry(QByteArray caption, QList<QByteArray> subItems, qint32 image = 0)
{
    QueueEntry e;
    e.caption = std::move(caption);
    e.subItems = std::move(subItems);
    e.imageIndex = image;
    return e;
}

// A read failure gives a marker instead of an empty array, so it can never match an expected empty
// file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void setBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A valid three-entry file and the entries it holds.
QList<QueueEntry> threeEntries()
{
    return {
        QueueEntry::make("C:\\a.txt", "1 KB", "==>", "/pub"),
        QueueEntry::make(QString::fromUtf8("D:\\下载"), QString::fromUtf8("文件夹"), "<==", "/\xb2\xe2\xca\xd4",
                         QString::fromUtf8("错误")),
        entry("x", {"", "z"}, -7),
    };
}

// The byte form of threeEntries. Entries from make carry image 0 and four sub-items ending in an
// empty status. The remote path is already bytes and is stored as it is, unlike the GBK-converted
// local texts.
QByteArray threeEntryFile()
{
    Bytes f;
    f.magic().u16(3);
    f.u16(4).i32(0).text("C:\\a.txt").text("1 KB").text("==>").text("/pub").text("");
    f.u16(4).i32(0).text(gbk("D:\\下载")).text(gbk("文件夹")).text("<==").text("/\xb2\xe2\xca\xd4").text(gbk("错误"));
    f.u16(2).i32(-7).text("x").text("").text("z");
    return f.b;
}

// A queue with rows the failed loads must leave alone.
struct Witness
{
    // Keeps both the entries and the row ids, so a failed load that put equal copies back would
    // still be caught by the id checks.
    Witness()
    {
        queue.append(QueueEntry::make("C:\\keep1", "3 KB", "==>", "/k"));
        queue.append(QueueEntry::make("C:\\keep2", FolderMarker(), "<==", "/k/d", StatusCancelled()));
        entries = queue.entries();
        ids = {queue.idAt(0), queue.idAt(1)};
    }
    void expectUnchanged() const
    {
        EXPECT_EQ(queue.entries(), entries);
        ASSERT_EQ(queue.count(), 2);
        EXPECT_EQ(queue.idAt(0), ids[0]);
        EXPECT_EQ(queue.idAt(1), ids[1]);
    }
    TQueueModel queue;
    QList<QueueEntry> entries;
    QList<TQueueModel::Id> ids;
};

// ---------------------------------------------------------------------------

TEST(QueueFile, OneUploadEntryIsFiftyTwoBytes)
{
    TQueueModel q;
    q.append(QueueEntry::make("C:\\a.txt", "1 KB", "==>", "/pub", ""));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("one.TQU");
    ASSERT_TRUE(SaveQueueFile(q, path));

    const QByteArray bytes = fileBytes(path);
    const QByteArray expected = QByteArray("Brambleway-QUE", 14) + '\0' // magic
                                + QByteArray("\x01\x00", 2)              // N
                                + QByteArray("\x04\x00", 2)              // S
                                + QByteArray("\x00\x00\x00\x00", 4)      // image index
                                + QByteArray("\x08\x00", 2) + "C:\\a.txt" //
                                + QByteArray("\x04\x00", 2) + "1 KB"     //
                                + QByteArray("\x03\x00", 2) + "==>"      //
                                + QByteArray("\x04\x00", 2) + "/pub"     //
                                + QByteArray("\x00\x00", 2);             // empty status
    // 15 magic + 2 count + 2 sub-item count + 4 image + (2 + 8) + (2 + 4) + (2 + 3) + (2 + 4) + 2
    // for the empty status = 52.
    ASSERT_EQ(bytes.size(), 52);
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
    EXPECT_EQ(quint8(bytes[15]), 0x01);
    EXPECT_EQ(quint8(bytes[16]), 0x00);
    EXPECT_EQ(bytes.right(2), QByteArray("\0\0", 2));
    // Only the target is in the folder afterwards: no temporary or backup file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"one.TQU"});
}

TEST(QueueFile, EncodesEveryFieldLittleEndian)
{
    const std::optional<QByteArray> bytes = EncodeQueueFile(threeEntries());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toHex(' '), threeEntryFile().toHex(' '));

    const std::optional<QByteArray> empty = EncodeQueueFile({});
    ASSERT_TRUE(empty);
    // No entries gives just the magic and a zero count, 17 bytes.
    EXPECT_EQ(*empty, Bytes().magic().u16(0).b);

    // Lengths above 255 need both bytes.
    const QByteArray longText(0x1234, 'L');
    const std::optional<QByteArray> longOne = EncodeQueueFile({entry(longText, {}, 0x01020304)});
    ASSERT_TRUE(longOne);
    EXPECT_EQ(*longOne, Bytes().magic().u16(1).u16(0).i32(0x01020304).text(longText).b);
    // From offset 17, right after magic and count: sub-item count 00 00, image 04 03 02 01, and
    // caption length 0x1234 as 34 12.
    EXPECT_EQ(longOne->mid(17, 8).toHex(), "000004030201" "3412");
}

TEST(QueueFile, OddEntriesSurviveSaveAndLoad)
{
    // Covers GBK texts, 0 to 64 sub-items, texts of the full 65,535 bytes, both qint32 extremes
    // and bytes that are not valid text.
    QList<QueueEntry> odd = threeEntries();
    odd << entry(gbk("C:\\中文\\文件.txt"), {gbk("1,024 KB"), "==>", gbk("/上传"), gbk("正在傳送")}, -7)
        << entry("six", {"1", "2", "3", "4", "5", "6"}, 2147483647)
        << entry("", {}, std::numeric_limits<qint32>::min())
        << entry("sixty-four", QList<QByteArray>(64, "s"), 1)
        << entry(QByteArray(65535, 'c'), {QByteArray(65535, '\xb2'), "", "\xb2\xe2\xca\xd4", ""}, 0)
        << entry("high bytes \x80\xff", {"\xff\xfe", "<==", "/\xe6\xb5\x8b\xe8\xaf\x95", "\x01\x02"}, -1);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8("队列.TQU"));
    TQueueModel saved;
    saved.append(odd);
    ASSERT_TRUE(SaveQueueFile(saved, path));

    Witness w;
    // A successful load replaces the whole queue in exactly one model reset.
    QSignalSpy reset(&w.queue, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(LoadQueueFile(w.queue, path));
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(w.queue.count(), odd.size());
    for (int i = 0; i < odd.size(); ++i)
        EXPECT_EQ(w.queue.entry(i), odd[i]) << i;
    // The witness rows are gone, not kept ahead of the loaded ones.
    EXPECT_EQ(w.queue.rowOf(w.ids[0]), -1);
    // The model's display text is the stored GBK bytes decoded.
    EXPECT_EQ(w.queue.text(1, RemotePathColumn), QString::fromUtf8("/测试"));
    EXPECT_EQ(w.queue.text(1, StatusColumn), QString::fromUtf8("错误"));

    // Saving what was loaded gives the same bytes again.
    const QString again = dir.filePath("again.TQU");
    ASSERT_TRUE(SaveQueueFile(w.queue, again));
    EXPECT_EQ(fileBytes(again), fileBytes(path));
}

TEST(QueueFile, DecodeCutsTextsAtZeroAndIgnoresTrailingBytes)
{
    Bytes f;
    f.magic().u16(2);
    // Each text ends at its first zero byte: ab\0cd gives ab, and \0xyz gives an empty sub-item.
    // The bytes after the two declared records are never read.
    f.u16(1).i32(5).text(QByteArray("ab\0cd", 5)).text(QByteArray("\0xyz", 4));
    f.u16(4).i32(6).text("C:\\b").text("2 KB").text(QByteArray("==>\0\0", 5)).text("/r").text("");
    f.raw("trailing junk");
    const std::optional<QList<QueueEntry>> entries = DecodeQueueFile(f.b);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->at(0), entry("ab", {""}, 5));
    EXPECT_EQ(entries->at(1), entry("C:\\b", {"2 KB", "==>", "/r", ""}, 6));
    // The action cut back to ==> still marks an upload.
    EXPECT_TRUE(entries->at(1).isUpload());
}

TEST(QueueFile, FileWithNoEntriesEmptiesTheQueue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("empty.TQU");
    setBytes(path, Bytes().magic().u16(0).b);
    Witness w;
    ASSERT_TRUE(LoadQueueFile(w.queue, path));
    // A file with zero entries loads successfully and clears the witness rows.
    EXPECT_EQ(w.queue.count(), 0);
}

TEST(QueueFile, EveryTruncationIsRefused)
{
    const QByteArray whole = threeEntryFile();
    ASSERT_TRUE(DecodeQueueFile(whole));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("cut.TQU");
    // Every prefix, from 0 bytes to one short of the whole, must fail both in memory and from
    // disk, without any model reset.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(DecodeQueueFile(whole.left(length)));
        setBytes(path, whole.left(length));
        Witness w;
        QSignalSpy reset(&w.queue, &QAbstractItemModel::modelReset);
        EXPECT_FALSE(LoadQueueFile(w.queue, path));
        w.expectUnchanged();
        EXPECT_EQ(reset.count(), 0);
    }
}

TEST(QueueFile, DamagedFilesAreRefused)
{
    const QByteArray good = threeEntryFile();
    // Copies the good file and overwrites bytes at an offset. Offset 0 is the first magic letter
    // and 14 the zero ending the magic. Offset 15 is the entry count, 17 the first record's
    // sub-item count, and 23 its caption length (15 + 2 + 2 + 4).
    const auto patched = [&](int offset, QByteArray with) { return QByteArray(good).replace(offset, with.size(), with); };
    // Complete records with too many sub-items.
    const auto withSubItems = [](int count) {
        Bytes f;
        f.magic().u16(1).u16(count).i32(0).text("c");
        for (int i = 0; i < count; ++i)
            f.text("s");
        return f.b;
    };
    // 64 sub-items are accepted, so the 65 and 65,535 cases below fail on the limit and not on the
    // record layout.
    ASSERT_TRUE(DecodeQueueFile(withSubItems(64)));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"lower-case first letter", patched(0, "b")},
        {"lower-case QUE", patched(11, "que")},
        {"byte 15 not 0", patched(14, "X")},
        {"byte 15 a blank", patched(14, " ")},
        {"magic cut short", QByteArray("Brambleway-QU\0\x03\x00", 16) + good.mid(17)},
        {"not a queue file", QByteArray(200, 'A')},
        {"count beyond the records", patched(15, QByteArray("\x04\x00", 2))},
        {"absurd sub-item count", patched(17, QByteArray("\x41\x00", 2))},
        {"65 sub-items, all present", withSubItems(65)},
        {"65,535 sub-items, all present", withSubItems(65535)},
        {"sub-item count 0xFFFF", patched(17, QByteArray("\xff\xff", 2))},
        {"caption length beyond the end", patched(23, QByteArray("\xff\xff", 2))},
        {"sub-item count too high for the texts", patched(17, QByteArray("\x06\x00", 2))},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeQueueFile(c.bytes));
        const QString path = dir.filePath("bad.TQU");
        setBytes(path, c.bytes);
        Witness w;
        QSignalSpy reset(&w.queue, &QAbstractItemModel::modelReset);
        EXPECT_FALSE(LoadQueueFile(w.queue, path));
        w.expectUnchanged();
        EXPECT_EQ(reset.count(), 0);
    }

    // Neither is a path without a file, nor a folder.
    for (const QString &path : {dir.filePath("missing.TQU"), dir.path(), QString()}) {
        Witness w;
        EXPECT_FALSE(LoadQueueFile(w.queue, path)) << path.toStdString();
        w.expectUnchanged();
    }
}

TEST(QueueFile, QueuesTheFormatCannotHoldAreNotSaved)
{
    // One entry past the u16 count's maximum of 65,535.
    const QList<QueueEntry> tooMany(65536, QueueEntry::make("a", "1 KB", "==>", "/"));
    const struct
    {
        const char *name;
        QList<QueueEntry> entries;
    } cases[] = {
        {"65,536 entries", tooMany},
        {"caption of 65,536 bytes", {entry(QByteArray(65536, 'c'), {"", "", "", ""})}},
        {"sub-item of 65,536 bytes", {threeEntries()[0], entry("c", {"", "", QByteArray(65536, '/'), ""})}},
        {"65 sub-items", {entry("c", QList<QByteArray>(65, "s"))}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("old.TQU");
    const QByteArray old = threeEntryFile();
    // Each refused save must leave the older file byte for byte, with no other file left in the
    // folder.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EncodeQueueFile(c.entries));
        setBytes(path, old);
        TQueueModel q;
        q.append(c.entries);
        EXPECT_FALSE(SaveQueueFile(q, path));
        EXPECT_EQ(fileBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"old.TQU"});
    }

    // The largest queue the format holds is written and read back.
    const QList<QueueEntry> most(65535, QueueEntry::make("a", "1 KB", "==>", "/"));
    TQueueModel q;
    q.append(most);
    ASSERT_TRUE(SaveQueueFile(q, path));
    const QByteArray bytes = fileBytes(path);
    // Bytes 15 and 16, the entry count, are both 0xff for 65,535.
    EXPECT_EQ(bytes.mid(15, 2), QByteArray("\xff\xff", 2));
    TQueueModel loaded;
    ASSERT_TRUE(LoadQueueFile(loaded, path));
    EXPECT_EQ(loaded.count(), 65535);
    EXPECT_EQ(loaded.entry(65534), most.last());
}

TEST(QueueFile, SaveFailuresLeaveWhatWasThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath("plain");
    setBytes(plainFile, "not a folder");
    const QString folder = dir.filePath("folder.TQU");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.TQU"));
    setBytes(folder + "/inside", "kept");

    TQueueModel q;
    q.append(threeEntries());
    // The paths are a missing parent folder, a parent that is a plain file, a target that is
    // itself a folder, and an empty path. The checks after the loop show none of them changed what
    // was there.
    const QString paths[] = {dir.filePath("no/such/folder/q.TQU"), plainFile + "/q.TQU", folder, QString()};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(SaveQueueFile(q, path));
    }
    EXPECT_EQ(fileBytes(plainFile), "not a folder");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(fileBytes(folder + "/inside"), "kept");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"folder.TQU", "plain"}));
}

TEST(QueueFile, SavingReplacesAnOlderFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("q.TQU");
    // The older file is 5000 bytes, far longer than the new content, so the exact comparison also
    // shows it was cut to the new length.
    setBytes(path, QByteArray(5000, 'x'));
    TQueueModel q;
    q.append(threeEntries());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(SaveQueueFile(q, path));
    EXPECT_EQ(fileBytes(path), threeEntryFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"q.TQU"});
    // Servers and folders are no one else's business: owner-only, also
    // when the older file was readable by all.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // An empty queue is a valid file too.
    TQueueModel none;
    ASSERT_TRUE(SaveQueueFile(none, path));
    EXPECT_EQ(fileBytes(path), Bytes().magic().u16(0).b);
}

// A local path GBK cannot hold: written in UTF-8 with the action marked, so
// this program reads the same entry back and a GBK-only reader of the format
// sees an action it will not run (never "==>" or "<==" with "????" in it).
TEST(QueueFile, LocalPathsGbkCannotHoldComeBackExact)
{
    const QString korean = QString::fromUtf8("/home/u/다운로드");
    const QString emoji = QString::fromUtf8("/home/u/📷.jpg");
    const QList<QueueEntry> entries = {
        QueueEntry::make(korean, FolderMarker(), DownloadAction(), "/pub/docs"),
        QueueEntry::make(emoji, "1 KB", UploadAction(), "/in", StatusFailed(true)),
        QueueEntry::make(QString::fromUtf8("/home/u/下载"), "1 KB", DownloadAction(), "/a.txt"),
    };
    Bytes f;
    f.magic().u16(3);
    // Marked records keep size, folder marker and status in GBK and write only the local path in
    // UTF-8, with " UTF-8" after the action. The third path fits GBK and stays unmarked.
    f.u16(4).i32(0).text(korean.toUtf8()).text(gbk("文件夹")).text("<== UTF-8").text("/pub/docs").text("");
    f.u16(4).i32(0).text(emoji.toUtf8()).text("1 KB").text("==> UTF-8").text("/in").text(gbk("错误"));
    f.u16(4).i32(0).text(gbk("/home/u/下载")).text("1 KB").text("<==").text("/a.txt").text("");
    const std::optional<QByteArray> encoded = EncodeQueueFile(entries);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->toHex().toStdString(), f.b.toHex().toStdString());

    const std::optional<QList<QueueEntry>> decoded = DecodeQueueFile(*encoded);
    ASSERT_TRUE(decoded);
    // Decoding reverses the mark: the action comes back unmarked and the path is read as UTF-8.
    EXPECT_EQ(*decoded, entries);
    EXPECT_EQ(decoded->at(0).localPath(), korean);
    EXPECT_EQ(decoded->at(0).action(), DownloadAction());
    EXPECT_EQ(decoded->at(1).localPath(), emoji);
    EXPECT_TRUE(decoded->at(1).isUpload());

    // Through the files, twice: the same bytes again.
    QTemporaryDir dir;
    TQueueModel q;
    q.append(entries);
    const QString path = dir.filePath(QStringLiteral("u.TQU"));
    ASSERT_TRUE(SaveQueueFile(q, path));
    TQueueModel loaded;
    ASSERT_TRUE(LoadQueueFile(loaded, path));
    EXPECT_EQ(loaded.entries(), entries);
    const QString again = dir.filePath(QStringLiteral("again.TQU"));
    ASSERT_TRUE(SaveQueueFile(loaded, again));
    EXPECT_EQ(fileBytes(again), fileBytes(path));
}

// Marked records this program never writes stay as read: not run, and
// saved back byte for byte.
TEST(QueueFile, MarkedRecordsThisProgramDidNotWriteStayUnrunnable)
{
    // Three marked records: a path that is not valid UTF-8, a plain path GBK can hold, and an
    // action marked twice.
    const QByteArray records[] = {
        Bytes().u16(4).i32(0).text("/home/\xff\xfe").text("1 KB").text("<== UTF-8").text("/a.txt").text("").b,
        Bytes().u16(4).i32(0).text("/home/u/plain").text("1 KB").text("<== UTF-8").text("/b.txt").text("").b,
        Bytes().u16(4).i32(0).text("/home/u/plain").text("1 KB").text("==> UTF-8 UTF-8").text("/c").text("").b,
    };
    for (const QByteArray &record : records) {
        const QByteArray file = Bytes().magic().u16(1).raw(record).b;
        const std::optional<QList<QueueEntry>> decoded = DecodeQueueFile(file);
        ASSERT_TRUE(decoded && decoded->size() == 1) << record.toHex().toStdString();
        const QueueEntry &e = decoded->first();
        // The mark stays in the action, so even "==> UTF-8 UTF-8" is not taken as an upload. No
        // unicode path is set, and encoding gives back the input bytes exactly.
        EXPECT_TRUE(e.action().endsWith(QStringLiteral(" UTF-8"))) << e.action().toStdString();
        EXPECT_FALSE(e.isUpload());
        EXPECT_TRUE(e.unicodeLocalPath.isEmpty());
        EXPECT_EQ(EncodeQueueFile(*decoded), std::optional<QByteArray>(file));
    }
    // A marked path GBK cannot hold, marked twice: one mark is the path's.
    const QByteArray twice = Bytes()
                                 .magic()
                                 .u16(1)
                                 .u16(4)
                                 .i32(0)
                                 .text(QString::fromUtf8("/한").toUtf8())
                                 .text("1 KB")
                                 .text("<== UTF-8 UTF-8")
                                 .text("/d")
                                 .text("")
                                 .b;
    const std::optional<QList<QueueEntry>> decoded = DecodeQueueFile(twice);
    ASSERT_TRUE(decoded);
    // Only one mark is taken off, for the path GBK cannot hold. The other stays in the action, and
    // the record still encodes to the same bytes.
    EXPECT_EQ(decoded->first().action(), QStringLiteral("<== UTF-8"));
    EXPECT_EQ(decoded->first().localPath(), QString::fromUtf8("/한"));
    EXPECT_EQ(EncodeQueueFile(*decoded), std::optional<QByteArray>(twice));
}

} // namespace
