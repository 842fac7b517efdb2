/*
 * Runs one HTTP GET or form POST at a time through a QNetworkAccessManager. It keeps the answer in
 * memory or writes it to a file given by path or descriptor, and reports every result through the
 * finished signal from the event loop. Failures found in start are posted through a zero-delay
 * timer; the others arrive by way of the reply's finished signal, then onFinished, then finish. An
 * inactivity timer restarts on each chunk and progress signal. fail marks the run forced and
 * aborts, so onFinished reports the forced outcome instead of the network error. closeSink
 * releases the file after each outcome and on destruction.
 */
#include "services/HttpClient.h"

#include "services/ServiceConfig.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace services {

// Returns the enumerator's name, or "?" for a value outside the enum.
const char *HttpOutcomeName(HttpOutcome outcome)
{
    switch (outcome) {
    case HttpOutcome::Done: return "Done";
    case HttpOutcome::HostUnreachable: return "HostUnreachable";
    case HttpOutcome::TimeOut: return "TimeOut";
    case HttpOutcome::HttpError: return "HttpError";
    case HttpOutcome::Truncated: return "Truncated";
    case HttpOutcome::TooLarge: return "TooLarge";
    case HttpOutcome::WriteFailed: return "WriteFailed";
    case HttpOutcome::Aborted: return "Aborted";
    }
    return "?";
}

namespace {

// A closed connection counts as truncated once bytes arrived: with 500 bytes received it yields
// Truncated, and with 0 it yields HostUnreachable. Any error not listed, HTTP content errors
// included, becomes HttpError.
HttpOutcome outcomeOf(QNetworkReply::NetworkError error, qint64 received)
{
    switch (error) {
    case QNetworkReply::NoError:
        return HttpOutcome::Done;
    case QNetworkReply::RemoteHostClosedError:
        return received > 0 ? HttpOutcome::Truncated : HttpOutcome::HostUnreachable;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpOutcome::HostUnreachable;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError: // the access manager's own transfer time-out
        return HttpOutcome::TimeOut;
    default:
        return HttpOutcome::HttpError;
    }
}

} // namespace

THttpClient::THttpClient(QObject *parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), timer_(new QTimer(this)),
      pendingTimer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    // A time-out aborts the reply through fail, so it is reported by onFinished like any forced
    // end.
    connect(timer_, &QTimer::timeout, this, [this] { fail(HttpOutcome::TimeOut); });
    pendingTimer_->setSingleShot(true);
    // Delivers a failure posted by postFailure, unless Abort replaced it first.
    connect(pendingTimer_, &QTimer::timeout, this, [this] {
        pendingFailure_ = false;
        emit finished(pendingOutcome_);
    });
}

THttpClient::~THttpClient()
{
    if (reply_) {
        // Disconnecting first keeps the finished signal caused by abort from reaching onFinished
        // while the object is being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    closeSink();
}

// Returns false only while busy. Otherwise it returns true, even on failure, since failures come
// through finished. A descriptor wins over a path, and the descriptor stays open after closing
// because of DontCloseHandle. With neither, the answer is collected in body_.
bool THttpClient::start(const QUrl &url, const QString &path, int fd, const QByteArray *form, qint64 maxBytes,
                        qint64 expectedBytes)
{
    if (Busy())
        return false;
    body_.clear();
    received_ = 0;
    status_ = 0;
    maxBytes_ = maxBytes;
    expectedBytes_ = expectedBytes;
    lastPercent_ = -1;
    forced_ = false;
    if (!IsWebAddress(url)) {
        postFailure(HttpOutcome::HostUnreachable);
        return true;
    }
    if (fd >= 0) {
        file_ = std::make_unique<QFile>();
        if (!file_->open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            file_.reset();
            postFailure(HttpOutcome::WriteFailed);
            return true;
        }
    } else if (!path.isEmpty()) {
        file_ = std::make_unique<QFile>(path);
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file_.reset();
            postFailure(HttpOutcome::WriteFailed);
            return true;
        }
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QLatin1String(UserAgent));
    if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply_ = manager_->post(request, *form);
    } else {
        reply_ = manager_->get(request);
    }
    attach();
    return true;
}

void THttpClient::postFailure(HttpOutcome outcome)
{
    // Reported from the event loop like every other outcome.
    pendingFailure_ = true;
    pendingOutcome_ = outcome;
    pendingTimer_->start(0);
}

bool THttpClient::Get(const QUrl &url, qint64 maxBytes)
{
    return start(url, QString(), -1, nullptr, maxBytes, 0);
}

bool THttpClient::GetToFile(const QUrl &url, const QString &path, qint64 maxBytes, qint64 expectedBytes)
{
    // An empty path becomes "/", so start always tries to open a file and never falls back to
    // collecting the answer in memory.
    return start(url, path.isEmpty() ? QStringLiteral("/") : path, -1, nullptr, maxBytes, expectedBytes);
}

bool THttpClient::GetToFile(const QUrl &url, int fd, qint64 maxBytes, qint64 expectedBytes)
{
    if (fd < 0)
        return start(url, QStringLiteral("/"), -1, nullptr, maxBytes, expectedBytes);
    return start(url, QString(), fd, nullptr, maxBytes, expectedBytes);
}

bool THttpClient::Post(const QUrl &url, const QByteArray &form, qint64 maxAnswerBytes)
{
    return start(url, QString(), -1, &form, maxAnswerBytes, 0);
}

void THttpClient::attach()
{
    connect(reply_, &QNetworkReply::readyRead, this, &THttpClient::onReadyRead);
    // Any sign of life restarts the time-out.
    for (auto signal : {&QNetworkReply::downloadProgress, &QNetworkReply::uploadProgress})
        connect(reply_, signal, this, [this] {
            if (timer_->isActive())
                timer_->start(timeOutMs_);
        });
    connect(reply_, &QNetworkReply::finished, this, &THttpClient::onFinished);
    timer_->start(timeOutMs_);
}

// The cap is checked before storing, so the chunk that crosses it is dropped: with maxBytes 1000,
// 900 received plus a 200-byte chunk gives 1100 and TooLarge.
void THttpClient::onReadyRead()
{
    if (!reply_ || forced_)
        return;
    timer_->start(timeOutMs_);
    const QByteArray chunk = reply_->readAll();
    received_ += chunk.size();
    if (received_ > maxBytes_) {
        fail(HttpOutcome::TooLarge);
        return;
    }
    if (file_) {
        if (file_->write(chunk) != chunk.size()) {
            fail(HttpOutcome::WriteFailed);
            return;
        }
    } else {
        body_ += chunk;
    }
    if (!chunk.isEmpty())
        reportProgress();
}

// The total is a positive Content-Length if one was announced, else expectedBytes_. For example,
// 512 bytes of 2048 gives 25, and the signal is emitted only when the percent changes.
void THttpClient::reportProgress()
{
    qint64 total = expectedBytes_;
    const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > 0)
        total = announced.toLongLong();
    if (total <= 0)
        return;
    const int percent = int(qBound<qint64>(qint64(0), received_ * 100 / total, qint64(100)));
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        emit progress(percent);
    }
}

void THttpClient::fail(HttpOutcome outcome)
{
    // Only the first forced outcome is kept.
    if (!reply_ || forced_)
        return;
    forced_ = true;
    forcedOutcome_ = outcome;
    reply_->abort(); // finished() follows at once
}

void THttpClient::Abort()
{
    // A posted failure not yet delivered is replaced by Aborted. Without a reply or a pending
    // failure, Abort does nothing.
    if (pendingFailure_) {
        pendingTimer_->stop();
        pendingFailure_ = false;
        emit finished(HttpOutcome::Aborted);
        return;
    }
    fail(HttpOutcome::Aborted);
}

void THttpClient::onFinished()
{
    if (!reply_)
        return;
    QNetworkReply *reply = reply_;
    timer_->stop();
    // If this last drain crosses the cap or a write fails, fail sets forced_, so that outcome is
    // the one reported.
    if (!forced_)
        onReadyRead(); // whatever is still buffered
    status_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    HttpOutcome outcome = forced_ ? forcedOutcome_ : outcomeOf(reply->error(), received_);
    // A reply without a network error still fails outside 2xx: a status of 301 becomes HttpError.
    if (outcome == HttpOutcome::Done && (status_ < 200 || status_ > 299))
        outcome = HttpOutcome::HttpError;
    if (outcome == HttpOutcome::Done && file_ && !file_->flush())
        outcome = HttpOutcome::WriteFailed;
    // The reply is cleared and disconnected before finished is emitted.
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    finish(outcome);
}

void THttpClient::finish(HttpOutcome outcome)
{
    closeSink();
    emit finished(outcome);
}

void THttpClient::closeSink()
{
    if (file_) {
        file_->close();
        file_.reset();
    }
}

} // namespace services
