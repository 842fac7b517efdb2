/*
 * Keeps one process-wide keyring pointer and, in builds with qtkeychain, a keyring that runs each
 * read or write as a qtkeychain job and blocks in a local event loop until the job finishes or the
 * timeout fires. The job's finished handler writes into a shared JobOutcome, so a job answering
 * after the wait has ended still writes into live memory. An unfinished job reads as Unavailable
 * or as a failed write.
 */
#include "platform/SecretKeyring.h"

#ifdef BW_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace platform {
namespace {

std::shared_ptr<SecretKeyring> &current()
{
    // Starts null; CurrentSecretKeyring and SetSecretKeyring share this one pointer.
    static std::shared_ptr<SecretKeyring> keyring;
    return keyring;
}

#ifdef BW_HAVE_QTKEYCHAIN

const QString ServiceName = QStringLiteral("BramblewayFTP");

// The outcome of one keyring job, shared with the job: a job that outlives
// its wait (no answer in time) finishes into it later and deletes itself.
struct JobOutcome
{
    bool finished = false;
    // Only meaningful once finished is true; both callers check finished first.
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

class QtKeychainRing : public SecretKeyring
{
public:
    explicit QtKeychainRing(int timeoutMs) : timeoutMs_(timeoutMs) {}

    Result Read(const QString &name, QByteArray *secret) override
    {
        auto *job = new QKeychain::ReadPasswordJob(ServiceName);
        job->setKey(name);
        // The data is copied inside the finished handler, while the job still exists before its
        // auto-delete.
        const std::shared_ptr<JobOutcome> outcome = run(job, [job](JobOutcome &o) { o.data = job->binaryData(); });
        if (!outcome->finished)
            return Result::Unavailable;
        if (outcome->error == QKeychain::EntryNotFound)
            return Result::NotFound;
        if (outcome->error != QKeychain::NoError)
            return Result::Unavailable;
        *secret = outcome->data;
        return Result::Found;
    }

    bool Write(const QString &name, const QByteArray &secret) override
    {
        auto *job = new QKeychain::WritePasswordJob(ServiceName);
        job->setKey(name);
        job->setBinaryData(secret);
        const std::shared_ptr<JobOutcome> outcome = run(job, [](JobOutcome &) {});
        return outcome->finished && outcome->error == QKeychain::NoError;
    }

private:
    template<typename Collect>
    std::shared_ptr<JobOutcome> run(QKeychain::Job *job, Collect collect)
    {
        auto outcome = std::make_shared<JobOutcome>();
        job->setAutoDelete(true);
        job->setInsecureFallback(false); // never a plain-text store of its own
        QEventLoop loop;
        // When the job finishes after run has returned, the loop is gone and this pointer is null,
        // so quit is skipped.
        QPointer<QEventLoop> waiting(&loop);
        QObject::connect(job, &QKeychain::Job::finished, job, [outcome, job, collect, waiting](QKeychain::Job *) {
            outcome->finished = true;
            outcome->error = job->error();
            collect(*outcome);
            if (waiting)
                waiting->quit();
        });
        // On timeout the wait ends but the job keeps running and may still finish into the outcome
        // later.
        QTimer::singleShot(timeoutMs_, &loop, &QEventLoop::quit);
        job->start();
        // A job that finished during start() has already called quit, so entering the loop then
        // would wait for the full timeout.
        if (!outcome->finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        return outcome;
    }

    int timeoutMs_;
};

#endif

} // namespace

std::shared_ptr<SecretKeyring> CurrentSecretKeyring()
{
    return current();
}

void SetSecretKeyring(std::shared_ptr<SecretKeyring> keyring)
{
    current() = std::move(keyring);
}

std::shared_ptr<SecretKeyring> DesktopKeyring(int timeoutMs)
{
#ifdef BW_HAVE_QTKEYCHAIN
    return std::make_shared<QtKeychainRing>(timeoutMs);
#else
    Q_UNUSED(timeoutMs);
    return nullptr;
#endif
}

} // namespace platform
