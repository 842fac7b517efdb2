#pragma once
// Starting and ending the server processes of test fixtures.

#include <QProcess>

namespace testsupport {

// Reads the process's standard output until a line "PORT <n>" appears (how
// the Python test servers announce the port they took); 0 when none comes
// within timeoutMs or the process ends first.
quint16 readAnnouncedPort(QProcess &process, int timeoutMs);

// Ends a server that watches its standard input: closes it, then kills the
// process when it has not ended within three seconds.
void stopServerProcess(QProcess &process);

} // namespace testsupport
