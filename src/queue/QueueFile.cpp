/*
 * Converts queue entries to and from the queue file's byte layout, and saves or loads a
 * TQueueModel through that layout. Encoding first maps each entry to its file record, where a path
 * GBK cannot hold becomes UTF-8 with a mark on the action. It then checks every limit and sizes
 * the output before writing a byte. Decoding reads through a bounds-checked Reader and maps each
 * record back with entryOf. Saving writes through QSaveFile, and loading checks the magic before
 * reading the rest.
 */
#include "queue/QueueFile.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QSaveFile>

namespace queue {
namespace {

constexpr char Magic[] = "Brambleway-QUE"; // followed by one byte 0
// The 15 bytes are the 14 visible characters plus the literal's terminating 0, which the file
// keeps as part of the magic.
constexpr int MagicSize = 15;

// Writes the low byte first and drops bits above 16, so callers must have checked that the value
// fits.
void putU16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void putI32(QByteArray &out, qint32 v)
{
    // The unsigned cast writes negative values in two's complement; for example, -1 becomes FF FF
    // FF FF.
    const quint32 u = quint32(v);
    for (int i = 0; i < 4; ++i)
        out.append(char((u >> (8 * i)) & 0xFF));
}

void putText(QByteArray &out, const QByteArray &text)
{
    // The 16-bit length relies on EncodeQueueFile having already rejected texts longer than
    // QueueFileMaxText.
    putU16(out, quint32(text.size()));
    out.append(text);
}

// Reads little-endian numbers and length-prefixed texts; every read fails
// once the bytes run out.
class Reader
{
public:
    Reader(const QByteArray &bytes, qsizetype start) : bytes_(bytes), pos_(start) {}

    bool u16(quint16 &v)
    {
        if (left() < 2)
            return false;
        // Bytes 0x34 then 0x12 read as 0x1234.
        v = quint16(byte(0) | byte(1) << 8);
        pos_ += 2;
        return true;
    }
    bool i32(qint32 &v)
    {
        if (left() < 4)
            return false;
        v = qint32(quint32(byte(0)) | quint32(byte(1)) << 8 | quint32(byte(2)) << 16 | quint32(byte(3)) << 24);
        pos_ += 4;
        return true;
    }
    bool text(QByteArray &v)
    {
        quint16 length;
        // Checking left() against the length keeps a length that overruns the buffer from reading
        // past the end.
        if (!u16(length) || left() < length)
            return false;
        v = bytes_.mid(pos_, length);
        pos_ += length;
        // Everything from the first 0 byte on is dropped, so "ab\0\0" reads back as "ab".
        const qsizetype zero = v.indexOf('\0');
        if (zero >= 0)
            v.truncate(zero);
        return true;
    }

private:
    qsizetype left() const { return bytes_.size() - pos_; }
    quint32 byte(int i) const { return quint8(bytes_[pos_ + i]); }

    const QByteArray &bytes_;
    qsizetype pos_;
};

// Sub-items leave out the caption's column, so a column number minus one is its sub-item index.
constexpr int ActionIndex = ActionColumn - 1;

// The entry as the file holds it: a local path GBK cannot hold goes out in
// UTF-8, marked on its action.
QueueEntry fileRecord(const QueueEntry &entry)
{
    if (entry.unicodeLocalPath.isEmpty())
        return entry;
    QueueEntry record = entry;
    record.unicodeLocalPath.clear();
    record.caption = entry.unicodeLocalPath.toUtf8();
    // A short entry is padded with empty sub-items so the mark always has an action slot to go on.
    while (record.subItems.size() <= ActionIndex)
        record.subItems.append(QByteArray());
    record.subItems[ActionIndex] += UnicodePathMark;
    return record;
}

// The entry a record stands for. A marked record this program would not
// have written (its caption not UTF-8, or a path GBK can hold) stays as
// read: its action runs nothing, and it saves back unchanged.
QueueEntry entryOf(QueueEntry record)
{
    const QByteArray action = record.subItem(ActionIndex);
    // Unmarked records, and marked ones whose caption is not valid UTF-8, are kept byte for byte.
    if (!action.endsWith(UnicodePathMark) || !platform::isValidUtf8(record.caption))
        return record;
    const QString path = QString::fromUtf8(record.caption);
    // A path that survives a GBK round trip would have been written as GBK, so the mark did not
    // come from fileRecord and the record stays as read.
    if (platform::fromGbk(platform::toGbk(path)) == path)
        return record;
    // Strips the mark again, then setLocalPath stores the GBK caption and keeps the exact path in
    // unicodeLocalPath.
    record.subItems[ActionIndex].chop(qsizetype(qstrlen(UnicodePathMark)));
    record.setLocalPath(path);
    return record;
}

} // namespace

std::optional<QByteArray> EncodeQueueFile(const QList<QueueEntry> &queueEntries)
{
    // The entry count is written in 16 bits, so more than 65,535 entries cannot be held.
    if (queueEntries.size() > QueueFileMaxEntries)
        return std::nullopt;
    QList<QueueEntry> entries;
    entries.reserve(queueEntries.size());
    for (const QueueEntry &e : queueEntries)
        entries.append(fileRecord(e));
    // Sizes each record while checking limits: 15 bytes of magic plus 2 for the count, then per
    // entry 2 for the sub-item count, 4 for the image index and 2 for the caption length, plus 2
    // per sub-item and the text bytes. Any limit broken returns before output exists.
    qsizetype total = MagicSize + 2;
    for (const QueueEntry &e : entries) {
        if (e.subItems.size() > QueueFileMaxSubItems || e.caption.size() > QueueFileMaxText)
            return std::nullopt;
        total += 8 + e.caption.size();
        for (const QByteArray &s : e.subItems) {
            if (s.size() > QueueFileMaxText)
                return std::nullopt;
            total += 2 + s.size();
        }
    }

    QByteArray out;
    out.reserve(total);
    out.append(Magic, MagicSize); // includes the terminating 0
    putU16(out, quint32(entries.size()));
    for (const QueueEntry &e : entries) {
        putU16(out, quint32(e.subItems.size()));
        putI32(out, e.imageIndex);
        putText(out, e.caption);
        for (const QByteArray &s : e.subItems)
            putText(out, s);
    }
    return out;
}

std::optional<QList<QueueEntry>> DecodeQueueFile(const QByteArray &bytes)
{
    // Too short or wrong magic is rejected before any entry is read.
    if (bytes.size() < MagicSize || QByteArrayView(bytes).first(MagicSize) != QByteArrayView(Magic, MagicSize))
        return std::nullopt;
    Reader in(bytes, MagicSize);
    quint16 count;
    if (!in.u16(count))
        return std::nullopt;
    QList<QueueEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        QueueEntry e;
        quint16 subItemCount;
        // An implausible sub-item count fails before resize, which also bounds the allocation a
        // damaged file can cause.
        if (!in.u16(subItemCount) || subItemCount > QueueFileMaxSubItems)
            return std::nullopt;
        if (!in.i32(e.imageIndex) || !in.text(e.caption))
            return std::nullopt;
        e.subItems.resize(subItemCount);
        for (QByteArray &s : e.subItems)
            if (!in.text(s))
                return std::nullopt;
        // Each record is turned back into an entry, so a UTF-8 marked path returns as the same
        // local path that was saved.
        entries.append(entryOf(std::move(e)));
    }
    return entries;
}

bool SaveQueueFile(const TQueueModel &queue, const QString &path)
{
    const std::optional<QByteArray> bytes = EncodeQueueFile(queue.entries());
    if (!bytes || path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Queue files name servers and folders: the owner's alone.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(*bytes) != bytes->size()) {
        // Discards the temporary file, so any previous file at path stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool LoadQueueFile(TQueueModel &queue, const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // Anything else is turned away before it is read into memory.
    QByteArray bytes = file.read(MagicSize);
    if (bytes != QByteArrayView(Magic, MagicSize))
        return false;
    // The magic stays at the front of bytes because DecodeQueueFile expects the whole file and
    // checks the magic again.
    bytes += file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    file.close();
    const std::optional<QList<QueueEntry>> entries = DecodeQueueFile(bytes);
    if (!entries)
        return false;
    // The queue is replaced only after the whole file has decoded, so any earlier failure leaves
    // it unchanged.
    queue.replaceAll(*entries);
    return true;
}

} // namespace queue
