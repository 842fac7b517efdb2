// The replacement script run for real against a dummy program: the new
// program is in place already (the update window renames the checked file
// itself); the script waits for the old program's process to end, removes
// the old file, starts the new program and deletes itself.
#include "services/UpdateCheck.h"

#include "support/EventLoopWait.h"
#include "UpdateSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace services;
using namespace updatetest;

namespace {

class ReplacementRun : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString program;
    QString update;
    QString script;
    QString marker;
    QProcess running; // stands for the program that is ending

    void SetUp() override
    {
        testsupport::ensureCoreApplication();
        program = dir.filePath(QStringLiteral("my prog's"));
        update = DownloadTargetFor(program);
        script = ScriptPathFor(program);
        marker = dir.filePath(QStringLiteral("started"));
        ASSERT_TRUE(writeFile(program, dummy("old")));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        running.start(QStringLiteral("/bin/cat"), {});
        ASSERT_TRUE(running.waitForStarted());
    }

    void TearDown() override
    {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished();
        }
    }

    // A program that writes its name into the marker file when it starts.
    QByteArray dummy(const char *name) const
    {
        return "#!/bin/sh\necho " + QByteArray(name) + " > " + ShellQuote(QFile::encodeName(marker)) + "\n";
    }

    void startScript()
    {
        ASSERT_TRUE(WriteReplacementScript(script, ReplacementScript(program, update, script, running.processId())));
        EXPECT_EQ(QFileInfo(script).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
                  QFileDevice::Permissions());
        ASSERT_TRUE(StartReplacementScript(script));
    }

    // Ends the program and waits for the script to finish its work.
    void endProgramAndWait()
    {
        running.closeWriteChannel();
        ASSERT_TRUE(running.waitForFinished(5000));
        ASSERT_TRUE(testsupport::waitUntil(
            // The started program creates the marker before it writes to it.
            [this] { return readFile(marker).endsWith('\n') && !QFile::exists(script); }, 15000));
    }
};

} // namespace

TEST_F(ReplacementRun, StartsTheNewProgramOnceTheOldOneHasEnded)
{
    // As the update window leaves them: the new program under the program's
    // name, the old one under the download's.
    ASSERT_TRUE(QFile::rename(program, update));
    ASSERT_TRUE(writeFile(program, dummy("new")));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startScript();
    // The program has not ended: the old file stays, nothing is started.
    EXPECT_EQ(readFile(update), dummy("old"));
    EXPECT_FALSE(QFile::exists(marker));
    endProgramAndWait();
    EXPECT_EQ(readFile(marker), "new\n");
    EXPECT_EQ(readFile(program), dummy("new"));
    EXPECT_FALSE(QFile::exists(update));
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_TRUE(QFileInfo(program).isExecutable());
}

TEST_F(ReplacementRun, SomethingElseAtTheOldNameIsLeftAlone)
{
    // Not a file the script may remove: a folder with a file in it.
    ASSERT_TRUE(QDir().mkpath(update));
    ASSERT_TRUE(writeFile(update + QStringLiteral("/inside"), "x"));
    startScript();
    endProgramAndWait();
    EXPECT_EQ(readFile(marker), "old\n");
    EXPECT_EQ(readFile(program), dummy("old"));
    EXPECT_TRUE(QFileInfo(update).isDir());
    EXPECT_FALSE(QFile::exists(script));
}

TEST_F(ReplacementRun, NoOldFileStillStartsTheProgram)
{
    startScript();
    endProgramAndWait();
    EXPECT_EQ(readFile(marker), "old\n");
    EXPECT_EQ(readFile(program), dummy("old"));
}

// The script is created afresh: a link planted at its name is replaced, not
// written through.
TEST_F(ReplacementRun, APlantedLinkAtTheScriptsNameIsNotWrittenThrough)
{
    const QString victim = dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(writeFile(victim, "mine"));
    ASSERT_TRUE(QFile::link(victim, script));
    ASSERT_TRUE(WriteReplacementScript(script, "#!/bin/sh\n"));
    EXPECT_EQ(readFile(victim), "mine");
    EXPECT_FALSE(QFileInfo(script).isSymLink());
    EXPECT_EQ(readFile(script), "#!/bin/sh\n");
}
