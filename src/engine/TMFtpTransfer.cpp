// Downloads and uploads, with the resume decisions (SIZE and REST).

#include "engine/TMFtp.h"

#include "engine/TMFtpInternal.h"
#include "platform/AsyncSocket.h"
#include "platform/TextCodec.h"
#include "platform/WinSock.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <utility>

using namespace ftp;

namespace {
const char *const ResumeDownloadFailedText = "Failed to resume downloading file";
const char *const ResumeUploadFailedText = "Failed to resume uploading file";
const char *const OverwriteText = "resume this file error, I will overwrite it";
const char *const NothingToDoText = "I am afraid I have nothing to do";
// Bytes handed to the socket per call while uploading.
constexpr qint64 SendBlockSize = 4 * 1024 * 1024;
// Reads per read event (see the listing reader).
constexpr int MaxReadsPerEvent = 64;
} // namespace

// Ends a data command before its data connection carried anything.
void TMFtp::FailDataSetup(FtpError error)
{
    CloseDataSockets();
    if (file_.isOpen()) {
        file_.close();
        transferOK_ = false;
    }
    ReportError(error);
    PostReady();
}

void TMFtp::FailDataSetupRefused(const QByteArray &reply)
{
    errorText_ = DecodeName(FinalReplyLine(reply));
    FailDataSetup(errorCommandFailed);
}

// A transfer cut short by the end of the session or a fatal error.
void TMFtp::AbandonTransfer()
{
    CloseDataSockets();
    if (file_.isOpen()) {
        file_.close();
        if (operation_ == opDownload || operation_ == opUpload) {
            transferOK_ = false;
            ReportInfo(infoTransferEnd);
        }
    }
    DiscardReplacement();
}

void TMFtp::ReportLocalFileError(const QString &path, int error)
{
    if (path.isEmpty())
        errorText_ = QStringLiteral("No local file name");
    else
        errorText_ = QStringLiteral("Cannot open local file %1: %2").arg(QDir::toNativeSeparators(path),
                                                                         platform::LocalFile::errorText(error));
    ReportError(errorLocalFile);
}

// ---- Replacing an existing local file ----

bool TMFtp::StartReplacement()
{
    DiscardReplacement();
    file_.close();
    // The temporary file lives in the same folder handle as the target; a
    // link at the target's name was refused before any question was asked.
    QString temporary;
    if (!file_.createBesideIn(localFolder_, localName_, &temporary)) {
        transferOK_ = false;
        errorText_ = QStringLiteral("Cannot create a temporary file beside %1: %2")
                         .arg(QDir::toNativeSeparators(localFile_), platform::LocalFile::errorText(file_.lastError()));
        ReportError(errorLocalFile);
        return false;
    }
    temporaryFile_ = temporary;
    return true;
}

void TMFtp::CommitReplacement()
{
    if (temporaryFile_.isEmpty())
        return;
    file_.close();
    const QString temporary = std::exchange(temporaryFile_, QString());
    if (const int error = platform::LocalFile::replaceIn(localFolder_, temporary, localName_); error != 0) {
        platform::LocalFile::removeIn(localFolder_, temporary);
        transferOK_ = false;
        errorText_ = QStringLiteral("Cannot replace local file %1: %2")
                         .arg(QDir::toNativeSeparators(localFile_), platform::LocalFile::errorText(error));
        ReportError(errorLocalFile);
    }
}

void TMFtp::DiscardReplacement()
{
    if (temporaryFile_.isEmpty())
        return;
    file_.close();
    platform::LocalFile::removeIn(localFolder_, temporaryFile_);
    temporaryFile_.clear();
}

// The whole file is fetched anew; the existing one stays until it is complete.
void TMFtp::OverwriteDownload()
{
    restartOffset_ = 0;
    if (!StartReplacement()) {
        PostReady();
        return;
    }
    dataReadyHandler_ = FTP_HANDLER(OnRetrDataReady);
    OnDownloadTypeReply("299");
}

// Both the data and the final reply are in.
void TMFtp::FinishTransfer()
{
    CheckDownloadComplete();
    if (transferOK_)
        CommitReplacement();
    PostReady();
}

// ---- Download ----

void TMFtp::DownloadFile(const QByteArray &remoteFile, const QString &localFile)
{
    // "dl/" names no file: its name is empty and refused below.
    const QFileInfo target(localFile);
    const platform::LocalFolder folder =
        localFile.isEmpty() ? platform::LocalFolder() : platform::LocalFolder::open(target.path());
    StartDownload(remoteFile, folder, localFile.isEmpty() ? QString() : target.fileName(), localFile);
}

void TMFtp::DownloadFileTo(const QByteArray &remoteFile, const platform::LocalFolder &folder, const QString &name)
{
    StartDownload(remoteFile, folder, name, folder.filePath(name));
}

void TMFtp::StartDownload(const QByteArray &remoteFile, const platform::LocalFolder &folder, const QString &name,
                          const QString &localFile)
{
    if (!BeginOperation())
        return;
    operation_ = opDownload;
    remoteFile_ = remoteFile;
    localFile_ = localFile;
    restartOffset_ = 0;
    expectedSize_ = -1;
    localWriteFailed_ = false;
    downloadWithoutCloseNotify_ = false;
    DiscardReplacement();
    localFolder_ = folder;
    localName_ = name;
    if (remoteFile_.isEmpty()) {
        itemPending_ = false;
        transferOK_ = false;
        ReportError(errorNoRemoteFile);
        PostReady();
        return;
    }
    transferOK_ = true;
    if (localFile_.isEmpty() || !platform::LocalFolder::isPlainName(localName_) || !localFolder_.isOpen()) {
        itemPending_ = false;
        transferOK_ = false;
        ReportLocalFileError(localFile_, localFolder_.isOpen() ? EINVAL : localFolder_.lastError());
        PostReady();
        return;
    }
    // The name is opened in the folder's handle and never through a link:
    // a link planted there is refused, not followed to where it points.
    ReplyHandler continuation;
    bool opened;
    if (localFolder_.kindOf(localName_) != platform::EntryKind::Missing) {
        opened = file_.openExistingIn(localFolder_, localName_);
        continuation = FTP_HANDLER(OnDownloadResumeTypeReply);
    } else {
        opened = file_.createNewIn(localFolder_, localName_);
        dataReadyHandler_ = FTP_HANDLER(OnRetrDataReady);
        continuation = FTP_HANDLER(OnDownloadTypeReply);
    }
    if (!opened) {
        transferOK_ = false;
        ReportLocalFileError(localFile_, file_.lastError());
        PostReady();
        return;
    }
    dataClosed_ = false;
    finalReplyOK_ = false;
    SetType(TransferTypeLetter(), continuation);
    WaitWhileBusy();
}

void TMFtp::OnDownloadTypeReply(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailDataSetupRefused(reply);
        return;
    }
    PrepareDataConnection();
}

void TMFtp::OnDownloadResumeTypeReply(const QByteArray &)
{
    remoteSize_ = 0;
    const QString answer = AskInfo(needResumeDecision, QString());
    if (answer == QLatin1String("Resume")) {
        if (file_.linkCount() > 1) {
            // Appending would change the file under its other names too (a
            // hard link someone else made in this folder): the whole file
            // comes beside it and takes this name only.
            ReportInfo(infoNote, QStringLiteral("The local file %1 has other hard links: it is not appended to, "
                                                "the whole file is fetched and takes its name")
                                     .arg(QDir::toNativeSeparators(localFile_)));
            OverwriteDownload();
        } else if (!canResume_) {
            // The server cannot restart a transfer: the whole file comes
            // anew, or the partial file would be taken for a complete one.
            ReportInfo(infoResumeNotSupported, QString::fromLatin1(OverwriteText));
            OverwriteDownload();
        } else if (sizeSupported_) {
            SendCommand("SIZE " + remoteFile_, FTP_HANDLER(OnDownloadSizeReply));
        } else {
            OnDownloadSizeReply("500");
        }
        return;
    }
    if (answer.isEmpty() || answer == QLatin1String("Overwrite")) {
        OverwriteDownload();
        return;
    }
    file_.close();
    operation_ = opNone;
    PostReady();
}

void TMFtp::OnDownloadSizeReply(const QByteArray &reply)
{
    const qint64 localSize = file_.size();
    const std::optional<qint64> size = IsCompletion(reply) ? ParseSizeReply(reply) : std::nullopt;
    if (size) {
        remoteSize_ = *size;
        expectedSize_ = *size;
        if (localSize > 0 && remoteSize_ >= localSize) {
            if (remoteSize_ == localSize) {
                ReportInfo(infoNothingToDo, QString::fromLatin1(NothingToDoText));
                file_.close();
                operation_ = opNone;
                PostReady();
                return;
            }
            file_.seek(localSize);
            dataReadyHandler_ = FTP_HANDLER(OnRestRetrDataReady);
            OnDownloadTypeReply("299");
            return;
        }
        ReportInfo(infoResumeNotSupported, QString::fromLatin1(OverwriteText));
        OverwriteDownload();
        return;
    }
    if (IsNotImplemented(reply)) {
        // No SIZE: resume from the local size and let the server send what
        // is left (nothing when the file is complete).
        sizeSupported_ = false;
        if (localSize > 0) {
            file_.seek(localSize);
            dataReadyHandler_ = FTP_HANDLER(OnRestRetrDataReady);
            OnDownloadTypeReply("299");
        } else {
            OverwriteDownload();
        }
        return;
    }
    OverwriteDownload();
}

void TMFtp::OnRetrDataReady(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailDataSetupRefused(reply);
        return;
    }
    InstallDataHandlers(DataKind::Download);
    SendDataCommand("RETR " + remoteFile_, FTP_HANDLER(OnRetrReply));
}

void TMFtp::OnRestRetrDataReady(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailDataSetupRefused(reply);
        return;
    }
    restartOffset_ = file_.size();
    file_.seek(restartOffset_);
    InstallDataHandlers(DataKind::Download);
    restSent_ = true;
    SendCommand("REST " + QByteArray::number(restartOffset_), FTP_HANDLER(OnDownloadRestReply));
}

void TMFtp::OnDownloadRestReply(const QByteArray &reply)
{
    if (IsIntermediate(reply)) {
        SendDataCommand("RETR " + remoteFile_, FTP_HANDLER(OnRetrReply));
        return;
    }
    CloseDataSockets();
    file_.close();
    errorText_ = QString::fromLatin1(ResumeDownloadFailedText);
    transferOK_ = false;
    ReportError(errorResumeFailed);
    PostReady();
}

void TMFtp::OnRetrReply(const QByteArray &reply)
{
    if (IsPreliminary(reply)) {
        ReportInfo(infoTransferTotal, QStringLiteral("0"));
        // "150 Opening BINARY mode data connection for x (1234 bytes)."
        const QByteArray size = RetrSizeText(reply);
        if (!size.isEmpty()) {
            if (expectedSize_ < 0) {
                bool ok = false;
                const qint64 announced = size.toLongLong(&ok);
                if (ok && announced >= 0)
                    expectedSize_ = restartOffset_ + announced;
            }
            ReportInfo(infoFileSize, QString::fromLatin1(size));
            ReportInfo(infoTransferTotal, QString::fromLatin1(size));
        }
        return;
    }
    if (abortRequested_) {
        EndAbortedTransfer();
        return;
    }
    if (IsCompletion(reply)) {
        finalReplyOK_ = true;
        if (dataClosed_)
            FinishTransfer();
        return;
    }
    CloseDataSockets();
    file_.close();
    ReportInfo(infoTransferEnd);
    transferOK_ = false;
    ReportDataCommandRefused(reply);
    PostReady();
}

// After a failed local write the data connection is closed; the server's
// answer to that ends the operation without a second error.
void TMFtp::OnRetrReplyAfterLocalFailure(const QByteArray &reply)
{
    if (IsPreliminary(reply))
        return;
    PostReady();
}

void TMFtp::DownloadRead()
{
    if (inDataRead_)
        return;
    inDataRead_ = true;
    for (int reads = 0; reads < MaxReadsPerEvent; ++reads) {
        if (!file_.isOpen())
            break;
        qint64 n = 0;
        if (!ReadBlock(&n) || n <= 0)
            break;
        if (ResumedDownloadOverrun(n)) {
            DownloadOverrun();
            break;
        }
        bytesTransferred_ += n;
        TouchWatchdog();
        if (file_.write(ioBuffer_.constData(), n) < n) {
            LocalWriteFailed(); // "No space left on device"
            break;
        }
    }
    inDataRead_ = false;
}

void TMFtp::LocalWriteFailed()
{
    transferOK_ = false;
    errorText_ = QStringLiteral("Cannot write local file %1: %2")
                     .arg(QDir::toNativeSeparators(localFile_), platform::LocalFile::errorText(file_.lastError()));
    ReportError(errorLocalWrite);
    StopDownload();
}

bool TMFtp::ResumedDownloadOverrun(qint64 received) const
{
    return restartOffset_ > 0 && expectedSize_ >= 0 && currentType_ == "I"
        && bytesTransferred_ + received > expectedSize_;
}

// "REST 300000" answered 350, and then the whole file from its first byte:
// appended, it would make a file of the old part followed by the whole
// file. What came is taken back, and this server is not asked to resume
// again in this session: the next attempt fetches the whole file beside
// the old one (the temporary-file rule).
void TMFtp::DownloadOverrun()
{
    transferOK_ = false;
    canResume_ = false;
    const bool restored = file_.truncate(restartOffset_);
    errorText_ = QStringLiteral("Transfer failed: the server sent more than the %1 bytes left after byte %2 of "
                                "%3 (it does not resume where REST asked); ")
                     .arg(expectedSize_ - restartOffset_)
                     .arg(restartOffset_)
                     .arg(expectedSize_);
    if (restored)
        errorText_ += QStringLiteral("the local file is back at its %1 bytes, and the next attempt fetches the "
                                     "whole file")
                          .arg(restartOffset_);
    else
        errorText_ += QStringLiteral("the local file %1 could not be cut back to %2 bytes: %3")
                          .arg(QDir::toNativeSeparators(localFile_))
                          .arg(restartOffset_)
                          .arg(platform::LocalFile::errorText(file_.lastError()));
    ReportError(errorDataConnection);
    StopDownload();
}

// The data connection is dropped; the server's answer to that ends the
// download without a second error.
void TMFtp::StopDownload()
{
    localWriteFailed_ = true;
    file_.close();
    ReportInfo(infoTransferEnd);
    CloseDataSockets();
    dataClosed_ = true;
    if (finalReplyOK_)
        PostReady();
    else
        SetReplyHandler(FTP_HANDLER(OnRetrReplyAfterLocalFailure));
}

void TMFtp::OnTransferDataClosed()
{
    if (DataClosedBeforeHandshake())
        return;
    if (dataKind_ == DataKind::Download)
        downloadWithoutCloseNotify_ = DataEndedWithoutCloseNotify();
    if (dataSocket_->OnRead) {
        DownloadRead();
    }
    if (localWriteFailed_ && !file_.isOpen())
        return; // already ended
    if (dataKind_ == DataKind::Upload && file_.position() < uploadSize_ && transferOK_) {
        transferOK_ = false;
        errorText_ = QStringLiteral("Transfer incomplete: the server closed the data connection after %1 of %2 bytes "
                                    "were sent")
                         .arg(file_.position())
                         .arg(uploadSize_);
        ReportError(errorDataConnection);
    }
    CloseDataSockets();
    file_.close();
    ReportInfo(infoDataClosed);
    ReportInfo(infoTransferEnd);
    dataClosed_ = true;
    if (finalReplyOK_) {
        if (dataKind_ == DataKind::Upload)
            EndUpload();
        else
            FinishTransfer();
    }
    TouchWatchdog();
}

void TMFtp::CheckDownloadComplete()
{
    if (dataKind_ != DataKind::Download || operation_ != opDownload || !transferOK_)
        return;
    const qint64 received = bytesTransferred_; // counts from the restart offset
    const bool sizeKnown = expectedSize_ >= 0 && currentType_ == "I";
    if (sizeKnown && received < expectedSize_) {
        transferOK_ = false;
        errorText_ = QStringLiteral("Transfer incomplete: %1 of %2 bytes received").arg(received).arg(expectedSize_);
        ReportError(errorDataConnection);
        return;
    }
    if (!downloadWithoutCloseNotify_)
        return;
    // Over TLS only close_notify tells the end of the data from a cut
    // connection. Some servers leave it out: with the size known and
    // reached, the file is whole all the same.
    if (sizeKnown) {
        ReportInfo(infoNote, QStringLiteral("The server ended the TLS data connection without close_notify; all %1 "
                                            "bytes announced have arrived")
                                 .arg(expectedSize_));
        return;
    }
    transferOK_ = false;
    errorText_ = QStringLiteral("Transfer incomplete: the TLS data connection ended without close_notify after %1 "
                                "bytes, and the size of the file is not known")
                     .arg(received);
    ReportError(errorDataConnection);
}

// ---- Upload ----

void TMFtp::UploadFile(const QString &localFile, const QByteArray &remoteFile)
{
    platform::LocalFile file;
    if (!localFile.isEmpty())
        file.openReadOnly(localFile);
    UploadOpenedFile(file, localFile, remoteFile);
}

void TMFtp::UploadOpenedFile(platform::LocalFile &file, const QString &localFile, const QByteArray &remoteFile)
{
    if (!BeginOperation())
        return;
    operation_ = opUpload;
    remoteFile_ = remoteFile;
    localFile_ = localFile;
    restartOffset_ = 0;
    transferOK_ = false;
    file_.takeFrom(file);
    localWriteFailed_ = false;
    if (remoteFile_.isEmpty()) {
        file_.close();
        itemPending_ = false;
        ReportError(errorNoRemoteFile);
        PostReady();
        return;
    }
    if (localFile_.isEmpty() || !file_.isOpen()) {
        itemPending_ = false;
        ReportLocalFileError(localFile_, file_.lastError());
        PostReady();
        return;
    }
    transferOK_ = true;
    ReportInfo(infoTransferTotal, QString::number(file_.size()));
    SetType(TransferTypeLetter(), FTP_HANDLER(OnUploadTypeReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

void TMFtp::OnUploadTypeReply(const QByteArray &)
{
    remoteSize_ = 0;
    if (canResume_ && sizeSupported_) {
        SendCommand("SIZE " + remoteFile_, FTP_HANDLER(OnUploadSizeReply));
        return;
    }
    dataReadyHandler_ = FTP_HANDLER(OnStorDataReady);
    PrepareUpload();
}

void TMFtp::OnUploadSizeReply(const QByteArray &reply)
{
    dataReadyHandler_ = FTP_HANDLER(OnStorDataReady);
    const std::optional<qint64> size = IsCompletion(reply) ? ParseSizeReply(reply) : std::nullopt;
    if (size) {
        remoteSize_ = *size;
        if (remoteSize_ != 0) {
            const QString answer = AskInfo(needResumeDecision, QString());
            if (answer == QLatin1String("Resume")) {
                const qint64 localSize = file_.size();
                if (remoteSize_ == localSize) {
                    ReportInfo(infoNothingToDo, QString::fromLatin1(NothingToDoText));
                    file_.close();
                    operation_ = opNone;
                    PostReady();
                    return;
                }
                if (remoteSize_ > localSize) {
                    // Not the start of the local file: overwriting would lose
                    // what only the server has.
                    file_.close();
                    transferOK_ = false;
                    errorText_ = QStringLiteral("%1: the remote file is larger (%2 bytes) than the local one "
                                                "(%3 bytes)")
                                     .arg(QLatin1String(ResumeUploadFailedText))
                                     .arg(remoteSize_)
                                     .arg(localSize);
                    ReportError(errorResumeFailed);
                    PostReady();
                    return;
                }
                file_.seek(remoteSize_);
                dataReadyHandler_ = FTP_HANDLER(OnRestStorDataReady);
            } else if (!answer.isEmpty() && answer != QLatin1String("Overwrite")) {
                file_.close();
                operation_ = opNone;
                PostReady();
                return;
            }
        }
    } else if (IsNotImplemented(reply)) {
        sizeSupported_ = false;
    }
    PrepareUpload();
}

void TMFtp::PrepareUpload()
{
    dataClosed_ = false;
    finalReplyOK_ = false;
    PrepareDataConnection();
}

void TMFtp::OnStorDataReady(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailDataSetupRefused(reply);
        return;
    }
    InstallDataHandlers(DataKind::Upload);
    SendDataCommand("STOR " + remoteFile_, FTP_HANDLER(OnStorReply));
}

void TMFtp::OnRestStorDataReady(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        FailDataSetupRefused(reply);
        return;
    }
    restartOffset_ = remoteSize_;
    file_.seek(restartOffset_);
    InstallDataHandlers(DataKind::Upload);
    restSent_ = true;
    SendCommand("REST " + QByteArray::number(restartOffset_), FTP_HANDLER(OnUploadRestReply));
}

void TMFtp::OnUploadRestReply(const QByteArray &reply)
{
    if (IsIntermediate(reply)) {
        SendDataCommand("STOR " + remoteFile_, FTP_HANDLER(OnStorReply));
        return;
    }
    CloseDataSockets();
    file_.close();
    transferOK_ = false;
    errorText_ = QString::fromLatin1(ResumeUploadFailedText);
    ReportError(errorResumeFailed);
    PostReady();
}

void TMFtp::OnStorReply(const QByteArray &reply)
{
    if (IsPreliminary(reply)) {
        // The data goes out once the server has taken the command: a
        // server may drop a data connection that ends before it.
        SetReplyHandler(FTP_HANDLER(OnStorCompletionReply));
        storAccepted_ = true;
        if (dataOpen_)
            UploadWrite();
        return;
    }
    if (abortRequested_) {
        EndAbortedTransfer();
        return;
    }
    if (IsCompletion(reply)) {
        finalReplyOK_ = true;
        if (dataClosed_)
            EndUpload();
        return;
    }
    CloseDataSockets();
    file_.close();
    transferOK_ = false;
    ReportDataCommandRefused(reply);
    PostReady();
}

void TMFtp::OnStorCompletionReply(const QByteArray &reply)
{
    if (IsPreliminary(reply))
        return;
    if (abortRequested_) {
        EndAbortedTransfer();
        return;
    }
    if (uploadDraining_) // everything went out and the sending side is shut
        FinishUploadData();
    if (!dataClosed_) {
        // "552 Disk full" while the data still flows: stop sending.
        CloseDataSockets();
        file_.close();
        ReportInfo(infoDataClosed);
        ReportInfo(infoTransferEnd);
        dataClosed_ = true;
        transferOK_ = false;
        if (IsCompletion(reply)) {
            errorText_ = QStringLiteral("Transfer incomplete: the server ended the upload after %1 of %2 bytes")
                             .arg(bytesTransferred_)
                             .arg(uploadSize_);
            ReportError(errorDataConnection);
            PostReady();
            return;
        }
    }
    if (!IsCompletion(reply)) {
        transferOK_ = false;
        ReportDataCommandRefused(reply);
        PostReady();
        return;
    }
    finalReplyOK_ = true;
    EndUpload();
}

// One pass: hands file bytes to the socket until it would block, the file
// ends or something fails. True while the upload goes on.
bool TMFtp::UploadPass()
{
    while (file_.isOpen() && file_.position() < uploadSize_) {
        const qint64 position = file_.position();
        const qint64 want = qMin(SendBlockSize, uploadSize_ - position);
        qint64 accepted = 0;
        bool shortFile = false;
        if (sendFileUsable_ && !dataSocket_->Encrypted()) {
            const qint64 n = dataSocket_->SendFile(file_.descriptor(), position, want);
            if (n == platform::AsyncSocket::SendFileUnsupported) {
                sendFileUsable_ = false;
                continue;
            }
            if (n == platform::AsyncSocket::SendFileReadFailed || (n == 0 && dataSocket_->LastError() == 0)) {
                shortFile = true;
            } else {
                accepted = n;
            }
        } else {
            const qint64 chunk = qMin<qint64>(want, ioBuffer_.size());
            const qint64 read = file_.read(ioBuffer_.data(), chunk);
            if (read < chunk) {
                shortFile = true;
                file_.seek(position);
            } else {
                while (accepted < read) {
                    const qint64 n = dataSocket_->Send(ioBuffer_.constData() + accepted, read - accepted);
                    if (n <= 0)
                        break;
                    accepted += n;
                }
                file_.seek(position);
            }
        }
        if (shortFile) {
            // The file is shorter than when the upload began, or unreadable.
            errorText_ = QStringLiteral("Cannot read local file %1 (it is shorter than when the upload began, or "
                                        "unreadable)")
                             .arg(QDir::toNativeSeparators(localFile_));
            ReportError(errorLocalRead);
            CloseDataSockets();
            opOK_ = false;
            transferOK_ = false;
            return false;
        }
        file_.seek(position + accepted);
        bytesTransferred_ += accepted;
        if (accepted > 0)
            TouchWatchdog();
        const int error = dataSocket_->LastError();
        if (error == platform::WSAEWOULDBLOCK)
            return true; // the next write event goes on
        if (error != 0) {
            if (!abortRequested_)
                FailDataConnection(error);
            return false;
        }
    }
    operation_ = opNone; // the whole file went out
    return false;
}

void TMFtp::UploadWrite()
{
    if (tlsClosing_) {
        // The whole file went out; close_notify follows before the close.
        const int result = dataSocket_->ShutdownTls();
        if (result == platform::WSAEWOULDBLOCK)
            return;
        tlsClosing_ = false;
        if (result != 0) {
            FinishUploadData();
            return;
        }
        StartUploadDrain();
        return;
    }
    if (inUploadWrite_ || !file_.isOpen() || dataClosed_ || !dataOpen_ || (!storAccepted_ && !abortRequested_))
        return;
    inUploadWrite_ = true;
    bool more = false;
    if (abortRequested_) {
        opOK_ = false;
        transferOK_ = false;
    } else {
        more = UploadPass();
        if (!file_.isOpen()) { // the session ended under the upload
            inUploadWrite_ = false;
            return;
        }
        ReportInfo(infoUploadProgress);
    }
    if (!more && opOK_ && !abortRequested_ && file_.isOpen() && file_.position() >= uploadSize_) {
        inUploadWrite_ = false;
        if (dataSocket_->Encrypted()) {
            tlsClosing_ = true;
            UploadWrite();
        } else {
            StartUploadDrain();
        }
        return;
    }
    if (!more || !opOK_)
        FinishUploadData();
    inUploadWrite_ = false;
}

// The whole file has been handed over. Closing now would tell nothing of
// what became of it: a server that stopped reading after the first
// megabyte, closed its side and answered 226 looked like one that took
// everything. The sending side is shut instead (the server reads the end of
// the data), and the upload waits for the server to close its side or to
// give its final reply. Closing first would also leave unread bytes here
// (TLS session tickets), reset the connection and could cost the server
// the file's last bytes.
void TMFtp::StartUploadDrain()
{
    if (const int error = dataSocket_->ShutdownSend(); error != 0) {
        FailUploadData(error);
        return;
    }
    uploadDraining_ = true;
    dataSocket_->OnWrite = nullptr;
    dataSocket_->OnRead = [this](QObject *) { DrainUploadData(); };
    dataSocket_->OnDisconnect = [this](QObject *) {
        if (!uploadDraining_)
            return;
        // A reset instead of a close: the server dropped data it never read.
        if (const int error = dataSocket_->LastError(); error != 0)
            FailUploadData(error);
        else
            FinishUploadData();
    };
    DrainUploadData();
}

void TMFtp::DrainUploadData()
{
    while (uploadDraining_) {
        const qint64 n = dataSocket_->Receive(ioBuffer_.data(), ioBuffer_.size());
        if (n > 0)
            continue;
        const int error = dataSocket_->LastError();
        if (error != 0 && error != platform::WSAEWOULDBLOCK && error != platform::WSAENOTSOCK)
            FailUploadData(error);
        return;
    }
}

void TMFtp::FailUploadData(int socketError)
{
    if (transferOK_) {
        transferOK_ = false;
        QString reason;
        FtpErrorFromSocketError(socketError, &reason);
        errorText_ = QStringLiteral("Transfer incomplete: the data connection broke after all %1 bytes were sent (%2)")
                         .arg(uploadSize_)
                         .arg(reason);
        ReportError(errorDataConnection);
    }
    FinishUploadData();
}

void TMFtp::FinishUploadData()
{
    CloseDataSockets();
    file_.close();
    ReportInfo(infoDataClosed);
    ReportInfo(infoTransferEnd);
    dataClosed_ = true;
    if (finalReplyOK_)
        EndUpload();
    TouchWatchdog();
}

// Both the data and the final reply are in. A server that offers SIZE is
// asked what it has: "226" does not prove that every byte arrived.
void TMFtp::EndUpload()
{
    if (transferOK_ && opOK_ && features_.Size && sizeSupported_ && currentType_ == "I") {
        SendCommand("SIZE " + remoteFile_, FTP_HANDLER(OnUploadCheckSizeReply));
        return;
    }
    PostReady();
}

void TMFtp::OnUploadCheckSizeReply(const QByteArray &reply)
{
    const std::optional<qint64> size = IsCompletion(reply) ? ParseSizeReply(reply) : std::nullopt;
    if (size && *size != uploadSize_) {
        transferOK_ = false;
        errorText_ = QStringLiteral("Transfer incomplete: the server has %1 bytes of the file, the local file has %2")
                         .arg(*size)
                         .arg(uploadSize_);
        ReportError(errorDataConnection);
    } else if (!size && IsNotImplemented(reply)) {
        sizeSupported_ = false;
    }
    PostReady();
}
