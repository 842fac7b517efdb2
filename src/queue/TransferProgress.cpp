/*
 * Computes the status bar's transfer display from engine events and timer ticks, with no widgets
 * involved. A start event sets the gauge's maximum and clears the gauge. A start or progress event
 * turns the clock on, and each later Tick derives speed, remaining time and the view's texts from
 * the elapsed milliseconds and the sample. ShowTransferEnd and Finish turn the clock off and
 * return the layout to rest. The owner reads timerActive() to know whether its own timer should
 * keep running.
 */
#include "queue/TransferProgress.h"

#include "listing/FileInfo.h"

#include <QLatin1Char>

#include <cmath>

namespace queue {

namespace {

// A non-negative decimal count, or empty.
std::optional<qint64> readCount(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are tolerated, but empty text or any non-digit fails the parse: " 4096 "
    // gives 4096, while "4k" or "-1" give no value.
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

QString formatDuration(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Hours are not wrapped at 24, and minutes and seconds are zero-padded: 3725 s gives
    // "1:02:05", 97389 s gives "27:03:09".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int ProgressView::permille() const
{
    if (gaugeMaximum <= 0 || gaugeValue <= 0)
        return 0;
    if (gaugeValue >= gaugeMaximum)
        return 1000;
#ifdef __SIZEOF_INT128__
    // The multiplication happens in a wider type so that value*1000 cannot overflow qint64. For
    // example, 2,147,483,648 of 4,294,967,296 bytes gives 500.
    return int(static_cast<__int128>(gaugeValue) * 1000 / gaugeMaximum);
#else
    return int(static_cast<long double>(gaugeValue) * 1000 / gaugeMaximum);
#endif
}

QString ShortLocalName(const QString &path)
{
    // With no "/" present, lastIndexOf gives -1 and +1 gives 0, so the whole text is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<qint64> ListingFileSize(const TMFtpFileInfoList &files, QByteArrayView remoteFile)
{
    const int i = files.IndexOfName(remoteFile);
    if (i < 0)
        return std::nullopt;
    // Only ASCII digits can parse, so reading the size bytes as Latin-1 loses nothing.
    return readCount(QString::fromLatin1(files.FileSize(i)));
}

void TTransferProgress::ShowTransferStart(const QString &total, const TransferSample &s, qint64 nowMs)
{
    view_.gaugeMaximum = readCount(total).value_or(0);
    // A negative or absent listing size leaves the announced total in place.
    if (s.operation == opDownload && s.listingSize && *s.listingSize >= 0)
        view_.gaugeMaximum = *s.listingSize;
    speed_ = 0;
    view_.gaugeValue = 0;
    // An upload does not start the clock here; its first progress event does so through
    // ShowTransferProgress.
    if (s.operation == opDownload && !timerActive_) {
        timerActive_ = true;
        startMs_ = nowMs;
    }
}

void TTransferProgress::ShowTransferProgress(qint64 nowMs)
{
    if (!timerActive_) {
        timerActive_ = true;
        startMs_ = nowMs;
    }
}

void TTransferProgress::ShowTransferEnd(bool simplified)
{
    timerActive_ = false;
    view_.transferring = false;
    view_.statusText = simplified ? QStringLiteral("正在传送...") : QStringLiteral("正在傳送...");
}

void TTransferProgress::Tick(const TransferSample &s, qint64 nowMs)
{
    if (!timerActive_)
        return;

    // Clamped so that a start time later than now counts as zero elapsed instead of going
    // negative.
    const qint64 elapsedMs = qMax<qint64>(0, nowMs - startMs_);
    const QString elapsedText = formatDuration(elapsedMs / 1000);
    const double t = double(elapsedMs) / 1000.0;
    if (t > 0) {
        // Bytes before the resume point were already present. For example, resuming at 1,000,000
        // with 1,512,000 transferred after 4 s gives 512,000/1024/4 = 125 KB/s.
        const qint64 moved = s.resumePosition > 0 ? s.bytesTransferred - s.resumePosition
                                                  : s.bytesTransferred;
        speed_ = double(moved) / 1024.0 / t;
    }
    // Until some bytes have moved, the view keeps its previous texts and layout; the negated test
    // also rejects a NaN speed.
    if (!(speed_ > 0))
        return;

    // The gauge still holds the previous tick's value here.
    const qint64 remaining = view_.gaugeMaximum - view_.gaugeValue;
    double r = double(remaining) / 1024.0 / speed_;
    // Far beyond any real transfer; keeps the conversion defined.
    constexpr double longest = 1e15;
    // Infinity becomes the ceiling, and a gauge past its maximum (negative remaining) gives
    // 0:00:00.
    r = std::isfinite(r) ? qBound(0.0, r, longest) : longest;
    const QString remainingText = formatDuration(qint64(r));

    view_.statusText = QStringLiteral("已用：") + elapsedText + QStringLiteral(" 剩余：") + remainingText;
    if (s.operation == opDownload)
        view_.gaugeText = QStringLiteral("↓") + ShortLocalName(s.localFile) + QLatin1Char(' ');
    else if (s.operation == opUpload)
        view_.gaugeText = QStringLiteral("↑") + ShortLocalName(s.localFile) + QLatin1Char(' ');
    // Updated only after the remaining time was taken, so the next tick's estimate uses this
    // tick's count.
    view_.gaugeValue = s.bytesTransferred;
    view_.speedText = QString::number(s.bytesTransferred) + QLatin1Char('(')
                      + QString::number(speed_, 'f', 2) + QStringLiteral(" KB/秒)");
    view_.transferring = true;
}

void TTransferProgress::Finish(const QString &text)
{
    // The same reset as ShowTransferEnd, but with the caller's text instead of the transferring
    // message.
    timerActive_ = false;
    view_.transferring = false;
    view_.statusText = text;
}

} // namespace queue
