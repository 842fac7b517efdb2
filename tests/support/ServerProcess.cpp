/*
 * Reads a child server's announced port, and ends such servers by closing their standard input,
 * then killing them if that fails.
 */
#include "support/ServerProcess.h"

#include <QDeadlineTimer>

namespace testsupport {

namespace {
constexpr int StopTimeoutMs = 3000;
}

quint16 readAnnouncedPort(QProcess &process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // The wait is at least 1 ms, so a remainingTime of 0 or -1 never becomes an immediate or
        // unbounded wait.
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        output += process.readAllStandardOutput();
        // output accumulates across reads, so a line split between reads is still found. For "PORT
        // 2121\n", at is 0 and end is 9, giving mid(5, 4), which is "2121".
        const qsizetype at = output.indexOf("PORT ");
        const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
        if (end > at)
            return quint16(output.mid(at + 5, end - at - 5).trimmed().toUInt());
    }
    return 0;
}

void stopServerProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Closing standard input is what a --watch-stdin server takes as its signal to exit.
    process.closeWriteChannel();
    if (!process.waitForFinished(StopTimeoutMs)) {
        process.kill();
        process.waitForFinished(StopTimeoutMs);
    }
}

} // namespace testsupport
