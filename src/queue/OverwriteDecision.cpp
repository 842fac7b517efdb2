/*
 * Decides whether an existing transfer target is overwritten, resumed or skipped, and builds the
 * dialog texts for that question. GatherResumeFacts reads the engine once into a ResumeFacts
 * value. ResumePossible, AnswerWithoutDialog and AnswerAfterInterruption work only on that value,
 * together with an OverwriteMemory that the caller owns. None of these functions keeps state
 * between calls.
 */
#include "queue/OverwriteDecision.h"

#include "engine/TMFtp.h"
#include "platform/TextCodec.h"
#include "queue/QueueModel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace queue {
namespace {

// The last component of a local path.
QString LastComponent(const QString &path)
{
    const QString clean = QDir::fromNativeSeparators(path);
    // When there is no separator, lastIndexOf gives -1 and mid(0) returns the whole text. For
    // example, "C:\a\b.txt" becomes "C:/a/b.txt" and yields "b.txt".
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of the last component with its dot, "" when it has none.
QString Extension(const QString &path)
{
    const QString name = LastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot of the last component counts: "a.tar.gz" gives ".gz", ".profile" gives
    // ".profile", and "README" gives "".
    return dot < 0 ? QString() : name.mid(dot);
}

// A remote size text as a number; -1 unless it is a plain decimal number.
qint64 ParseSize(QByteArrayView text)
{
    const QByteArray trimmed = text.toByteArray().trimmed();
    if (trimmed.isEmpty())
        return -1;
    // The digit check turns away signs and anything else toLongLong might accept, so "-5" and
    // "12a" both give -1. A digit run too large for qint64 still fails through ok.
    for (char c : trimmed)
        if (c < '0' || c > '9')
            return -1;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? value : -1;
}

QByteArray WithoutTrailingSlash(QByteArray path)
{
    // A lone "/" is kept so the root still compares as the root. For example, "/pub//" becomes
    // "/pub".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

ResumeFacts GatherResumeFacts(const TMFtp &engine)
{
    ResumeFacts facts;
    // Any operation other than opUpload counts as a download.
    facts.download = engine.Operation() != opUpload;
    facts.localFile = engine.LocalFile();
    facts.remoteFile = engine.RemoteFile();
    facts.serverCanResume = engine.CanResume();
    facts.localSize = GetLocalFileSize(facts.localFile);

    const TMFtpFileInfoList &files = engine.FileList();
    int index = files.IndexOfName(facts.remoteFile);
    const qsizetype slash = facts.remoteFile.lastIndexOf('/');
    // The list may hold bare names, so a RemoteFile such as "/pub/a.zip" is looked up again as
    // "a.zip". This second lookup happens only when its folder equals the current directory, with
    // trailing slashes ignored ("/pub" matches "/pub/").
    if (index < 0 && slash >= 0) {
        // A slash at 0 means a file in the root, whose folder is "/" rather than the empty left
        // part.
        const QByteArray folder = slash == 0 ? QByteArray("/") : facts.remoteFile.left(slash);
        if (WithoutTrailingSlash(folder) == WithoutTrailingSlash(engine.CurrentDirectory()))
            index = files.IndexOfName(facts.remoteFile.mid(slash + 1));
    }
    // With no record, remoteSize stays -1 and remoteDate stays empty.
    if (index >= 0) {
        facts.remoteSize = ParseSize(files.FileSize(index));
        facts.remoteDate = files.GetInfo(index).ModifiedDate;
    }
    return facts;
}

bool ResumePossible(const ResumeFacts &facts)
{
    if (!facts.serverCanResume)
        return false;
    if (facts.download)
        return facts.localSize < facts.remoteSize && facts.remoteSize > 0;
    return facts.remoteSize < facts.localSize && facts.localSize > 0;
}

QString AnswerOverwrite() { return QStringLiteral("Overwrite"); }
QString AnswerResume() { return QStringLiteral("Resume"); }
QString AnswerCancel() { return QStringLiteral("Cancel"); }

QString NothingToDoText() { return QStringLiteral("I am afraid I have nothing to do"); }

std::optional<QString> AnswerWithoutDialog(const ResumeFacts &facts, const OverwriteMemory &memory,
                                           QString *statusLine)
{
    // This check runs before the remembered answer, so ".lnk" targets are skipped even under
    // ApplyToAll, and the Cancel is never stored.
    if (Extension(facts.localFile).compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0)
        return AnswerCancel();
    if (!memory.ApplyToAll || memory.RememberedAnswer.isEmpty())
        return std::nullopt;
    // A remembered Overwrite or Cancel applies unchanged. Only Resume depends on this file's
    // sizes.
    if (memory.RememberedAnswer != AnswerResume())
        return memory.RememberedAnswer;
    if (ResumePossible(facts))
        return AnswerResume();
    // statusLine may be null; Cancel is returned either way.
    if (statusLine)
        *statusLine = NothingToDoText();
    return AnswerCancel();
}

QString LocalFileDateText(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(QDir::fromNativeSeparators(path));
    if (!info.exists())
        return {};
    const QDateTime written = info.lastModified();
    if (!written.isValid())
        return {};
    // In the computer's own zone, as the file lists show it.
    return written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QString OverwriteQuestion(bool download, const QString &localFile, bool simplified)
{
    const char *format;
    if (download)
        format = simplified ? "【 本地文件 %1 已存在,替换已存的文件吗 】" : "【 本地文件 %1 已存在,替換已存的文件嗎 】";
    else
        format = simplified ? "【 远程文件 %1 已存在,替换已存的文件吗 】" : "【 遠程文件 %1 已存在,替換已存的文件嗎 】";
    // Not QString::arg: a name holding "%1" must come out unchanged.
    QString text = QString::fromUtf8(format);
    const qsizetype at = text.indexOf(QLatin1String("%1"));
    return text.replace(at, 2, LastComponent(localFile));
}

QString ByteSuffix(bool simplified)
{
    return QString::fromUtf8(simplified ? " 字节" : " 字節");
}

QString OverwriteConfirmText(const QByteArray &newName, bool simplified)
{
    return QString::fromUtf8("   文件“") + platform::decodeRemoteName(newName)
        + QString::fromUtf8(simplified ? "”已经存在.\r\r   是否覆盖此文件？" : "”已經存在.\r\r   是否覆蓋此文件？");
}

std::optional<QString> AnswerAfterInterruption(const ResumeFacts &facts)
{
    // Without both sizes nothing can be said about what the loss left.
    if (facts.localSize < 0 || facts.remoteSize < 0)
        return std::nullopt;
    if (ResumePossible(facts))
        return AnswerResume();
    // Equal sizes mean the earlier attempt finished before the loss, so the entry is skipped. Any
    // other pair of sizes falls back to the dialog.
    if (facts.localSize >= 0 && facts.localSize == facts.remoteSize)
        return AnswerCancel();
    return std::nullopt;
}

} // namespace queue
