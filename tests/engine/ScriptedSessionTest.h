#pragma once
// The fixture of engine tests against the scripted server in passive and
// active mode (the test's parameter): the standard session, an engine aimed
// at it with folders of its own for the listing cache and local files, and
// the views of what happened that the tests share. SetUp scripts and aims;
// a test fixture adds its own script, then logs in.

#include "EngineTestKit.h"

#include "support/ScriptedFtpServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace enginetest {

class ScriptedSessionTest : public ::testing::TestWithParam<bool>, protected LocalFiles
{
protected:
    void SetUp() override
    {
        server.scriptStandardSession();
        server.setReply("TYPE", "200 Type set.\r\n");
        SetUpForTest(ftp, server.port());
        ftp.SetCacheFolder(cache.path());
        ftp.SetPassive(GetParam());
        rec.attach(ftp);
    }

    void LogIn()
    {
        ftp.SetTimeOut(5);
        rec.lines.clear();
        ftp.Login();
        ASSERT_TRUE(WaitLoginOver(ftp, rec));
        ASSERT_TRUE(ftp.LoggedIn()) << rec.dump().toStdString();
        loginBytes = server.received().size();
        ClearRecord();
    }
    void ClearRecord()
    {
        rec.lines.clear();
        rec.infos.clear();
        rec.errors.clear();
    }

    // What the client sent since the login.
    QByteArray Sent() const { return server.received().mid(loginBytes); }
    QStringList ErrorLines() const
    {
        QStringList errors;
        for (const QString &line : rec.lines) {
            if (line.startsWith(QLatin1String("error ")))
                errors.append(line);
        }
        return errors;
    }
    QString Local(const char *name) const { return local.filePath(QString::fromLatin1(name)); }
    QStringList LocalNames() const
    {
        return QDir(local.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    bool WaitIdleAfter(const char *event)
    {
        return testsupport::waitUntil([&] { return rec.hasEvent(event) && !ftp.Busy(); });
    }

    testsupport::CoreApplicationGuard app;
    testsupport::ScriptedFtpServer server;
    TMFtp ftp;
    Recorder rec;
    QTemporaryDir cache;
    QTemporaryDir local;
    qsizetype loginBytes = 0;
};

inline std::string PassiveOrActive(const ::testing::TestParamInfo<bool> &row)
{
    return row.param ? "Passive" : "Active";
}

} // namespace enginetest
