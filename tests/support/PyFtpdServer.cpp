/*
 * Runs the Python FTP test server as a child process, serving a temporary root with fixed
 * credentials. It learns the server's port from the line the server prints at startup.
 */
#include "support/PyFtpdServer.h"

#include "support/ServerProcess.h"

namespace testsupport {

namespace {
constexpr int StartTimeoutMs = 15000;
}

PyFtpdServer::PyFtpdServer(const QStringList &extraArguments)
{
    // Port 0 lets the server pick a free port and announce it on standard output. With
    // --watch-stdin, the destructor can end the server by closing its standard input.
    QStringList args {QStringLiteral(BW_FTPD_SCRIPT), QStringLiteral("--port"), QStringLiteral("0"),
                      QStringLiteral("--watch-stdin"), QStringLiteral("--root"), root_.path(),
                      QStringLiteral("--user"), QString::fromLatin1(User),
                      QStringLiteral("--password"), QString::fromLatin1(Password)};
    args += extraArguments;
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    // port_ is assigned only when the process starts; readAnnouncedPort gives 0 if no PORT line
    // arrives within 15 seconds.
    if (process_.waitForStarted(StartTimeoutMs))
        port_ = readAnnouncedPort(process_, StartTimeoutMs);
}

PyFtpdServer::~PyFtpdServer()
{
    stopServerProcess(process_);
}

QString PyFtpdServer::errors()
{
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

} // namespace testsupport
