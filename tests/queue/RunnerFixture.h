/*
 * Shared fixture for the runner tests. RunnerTest owns a cache folder, a local folder, the engine,
 * a queue, a FakeHost and the runner. The runner is built over the engine, queue and host, so
 * those members must stay declared before it. LogIn points the engine's callbacks at the fixture's
 * lists and blocks until the login settles; the resume-decision callback answers with `answer` and
 * counts the questions. snapshot turns a folder tree into a map from path to bytes, so a whole
 * tree compares with one EXPECT_EQ.
 */
#pragma once
// The transfer runners' test fixture: an engine logged in to the real
// pyftpdlib server or a scripted one, a queue, and the window around the
// runners reduced to what they use.

#include "engine/TMFtp.h"
#include "queue/QueueModel.h"
#include "queue/TransferRunner.h"
#include "support/EventLoopWait.h"
#include "support/LocalFiles.h"
#include "support/PyFtpdServer.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <map>

namespace queue::runnertest {

using testsupport::PyFtpdServer;
using testsupport::readFile;
using testsupport::waitUntil;

// Upper bound, in milliseconds, that LogIn and the tests' relogin lambdas wait for a login to
// finish.
inline constexpr int LoginWaitMs = 20000;

// Every file under `root` by relative path, with its bytes; folders as "dir/".
inline std::map<QString, QByteArray> snapshot(const QString &root)
{
    std::map<QString, QByteArray> out;
    // Hidden is included so dotfiles are compared too; Subdirectories makes the walk recurse.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        // A folder gets a trailing slash and empty bytes, so an empty folder still shows in a
        // comparison and never equals a file of the same name.
        if (it.fileInfo().isDir())
            out[rel + QLatin1Char('/')] = QByteArray();
        else
            out[rel] = readFile(path);
    }
    return out;
}

// The window around the runners, reduced to what they use: it lists every
// folder the engine enters, as the main window does.
class FakeHost : public TransferHost
{
public:
    explicit FakeHost(TMFtp &ftp) : ftp_(ftp) {}
    QString LocalPaneFolder() const override { return pane; }
    void SetLocalPaneFolder(const QString &folder) override { pane = folder; }
    void RereadLocalPane() override { ++rereads; }
    void RefreshRemoteList(bool) override
    {
        ++refreshes;
        // Still counts the call when disconnected, but lists nothing.
        if (!ftp_.Connected())
            return;
        const bool cache = ftp_.Cache();
        // The cache is switched off only for this listing, so the names come from the server; the
        // caller's cache setting is restored afterwards.
        ftp_.SetCache(false);
        ftp_.List();
        ftp_.WaitUntilIdle();
        ftp_.SetCache(cache);
    }
    void SetLogEnabled(bool on) override { logEnabled = on; }
    void LogStatus(const QString &text) override { status.append(text); }
    void LogError(const QString &text) override { errors.append(text); }
    void ShowRunFinished(const RunOutcome &outcome) override
    {
        ++finished;
        outcomes.append(outcome);
    }
    // With no reconnect function set, reconnecting reports failure.
    bool ReconnectSession() override { return reconnect ? reconnect() : false; }
    void StopProgressTimer() override {}
    void ShowTransferEnd() override {}
    bool UseSimplified() const override { return simplified; }

    QString pane;
    QStringList status;
    QStringList errors;
    int rereads = 0;
    int refreshes = 0;
    int finished = 0;
    QList<RunOutcome> outcomes;
    // Tests set this to script what a relogin does and whether it succeeds.
    std::function<bool()> reconnect;
    bool logEnabled = true;
    bool simplified = true;

private:
    TMFtp &ftp_;
};

class RunnerTest : public ::testing::Test, public testsupport::CoreApplicationGuard
{
protected:
    // host and runner take references to ftp and queue, which are declared and constructed before
    // them.
    RunnerTest() : host(ftp), runner(ftp, queue, host) {}

    // Each test gets its own cache folder, so cached listings are not carried from one test to the
    // next.
    void SetUp() override { ftp.SetCacheFolder(cache.path()); }

    void LogIn(quint16 port, const QString &user, const QString &password, bool passive = true)
    {
        ftp.SetServer(QStringLiteral("127.0.0.1"));
        ftp.SetPort(port);
        ftp.SetUsername(user);
        ftp.SetPassword(password);
        // No retries keeps failures quick; the relogin test relies on a retry count of 0 still
        // giving one rerun.
        ftp.SetRetries(0);
        ftp.SetTimeOut(10);
        ftp.SetPassive(passive);
        // Every folder change and the login itself list the new folder, as the main window does,
        // so FileList matches CurrentDirectory.
        ftp.OnDirectoryChanged = [this](QObject *) { ftp.List(); };
        ftp.OnLoggedIn = [this](QObject *) { ftp.List(); };
        ftp.OnFtpError = [this](QObject *, FtpError, const QString &text) { engineErrors.append(text); };
        ftp.OnFtpInfo = [this](QObject *, FtpInfo info, const QString &text) {
            // Only sent commands are kept, trimmed of their line end.
            if (info == infoCommand)
                commands.append(text.trimmed());
        };
        ftp.OnFtpNeedInfo = [this](QObject *, TMFtpInfoNeeded need, QString &value) {
            // Only resume decisions are answered; an empty `answer` is passed on as it is, and the
            // existing-file table expects that to overwrite.
            if (need == needResumeDecision) {
                ++questions;
                value = answer;
            }
        };
        ftp.Login();
        // Waits for both LoggedIn and not Busy, since OnLoggedIn starts a LIST; on timeout the
        // engine's errors are printed.
        ASSERT_TRUE(waitUntil([&] { return ftp.LoggedIn() && !ftp.Busy(); }, LoginWaitMs))
            << engineErrors.join(QLatin1Char('\n')).toStdString();
    }

    void LogInReal(PyFtpdServer &server, bool passive = true)
    {
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        LogIn(server.port(), QString::fromLatin1(PyFtpdServer::User), QString::fromLatin1(PyFtpdServer::Password),
              passive);
    }

    // Status column of every queue row, top to bottom, for compact comparisons and failure
    // messages.
    QStringList statuses() const
    {
        QStringList out;
        for (int row = 0; row < queue.count(); ++row)
            out << queue.entry(row).status();
        return out;
    }

    QTemporaryDir cache;
    QTemporaryDir local;
    TMFtp ftp;
    TQueueModel queue;
    FakeHost host;
    TTransferRunner runner;
    QStringList engineErrors;
    // Every command the engine sent, without its line end.
    QStringList commands;
    QString answer;
    int questions = 0;
};

} // namespace queue::runnertest
