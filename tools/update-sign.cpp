// update-sign: the maker's side of the update check. Signs a version
// description with an Ed25519 private key so that the program accepts it.
//
//   update-sign --new-key KEY.pem            make a private key (owner-only file)
//   update-sign --public-key KEY.pem         print the public key for
//                                            cmake -DBW_UPDATE_PUBLIC_KEY=...
//   update-sign KEY.pem DESCRIPTION [--program FILE] [-o OUT]
//                                            sign DESCRIPTION (FileSize and
//                                            SHA256 taken from FILE when given)
//
// The private key never belongs in the source tree: keep it offline.

#include "services/UpdateCheck.h"
#include "services/UpdateSignature.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Prints the three accepted forms to stderr and returns 2, the exit status for bad arguments,
// which keeps it apart from the status 1 that fail() gives.
int usage()
{
    std::fputs("usage: update-sign --new-key KEY.pem\n"
               "       update-sign --public-key KEY.pem\n"
               "       update-sign KEY.pem DESCRIPTION [--program FILE] [-o OUT]\n",
               stderr);
    return 2;
}

// Returns 1 so that main can end with `return fail(...)` in a single statement.
int fail(const QString &text)
{
    std::fprintf(stderr, "update-sign: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// Returns false only when the file cannot be opened; otherwise *bytes receives whatever readAll()
// yields.
bool readWhole(const QString &path, QByteArray *bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    return true;
}

// Replaces (or adds, in [information]) the value of `key`.
QByteArray withValue(const QByteArray &text, const QByteArray &key, const QByteArray &value)
{
    // One CRLF anywhere makes every added line use CRLF. Splitting on '\n' leaves a trailing '\r'
    // on each CRLF line, which is why the replacement below keeps it.
    const QByteArray eol = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QList<QByteArray> lines = text.split('\n');
    bool inInformation = false;
    // Index of the first section header after [information], or -1 while none has been seen.
    qsizetype informationEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        if (t.startsWith('[')) {
            if (inInformation && informationEnd < 0)
                informationEnd = i;
            inInformation = t.toLower() == "[information]";
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        // Matches the key case-insensitively and only inside [information]; eq > 0 skips lines
        // that start with '='. For example, "  filesize = 10" matches "FileSize" and becomes
        // "FileSize=<value>", losing its spacing. Only the first match is replaced.
        if (inInformation && eq > 0 && t.left(eq).trimmed().toLower() == key.toLower()) {
            lines[i] = key + '=' + value + (lines[i].endsWith('\r') ? "\r" : "");
            return lines.join('\n');
        }
    }
    const QByteArray line = key + '=' + value + (eol == "\r\n" ? "\r" : "");
    // Inserting at the next header's index puts the key last in [information]. With
    // "[information]", "A=1", "[other]", informationEnd is 2, so the new line lands just before
    // "[other]".
    if (informationEnd >= 0) {
        lines.insert(informationEnd, line);
        return lines.join('\n');
    }
    // [information] runs to the end of the text, so the key is appended, after first closing an
    // unterminated last line.
    if (inInformation) {
        QByteArray out = text;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += eol;
        return out + key + '=' + value + eol;
    }
    // With no [information] section anywhere, a new one holding only this key is put in front of
    // the whole text.
    return "[information]" + eol + key + '=' + value + eol + text;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 2 && args[0] == QLatin1String("--new-key")) {
        const QByteArray pem = services::NewEd25519PrivateKeyPem();
        // O_EXCL refuses an existing file, O_NOFOLLOW refuses a symlink as the last path
        // component, and 0600 leaves the key readable by its owner only.
        const int fd = ::open(QFile::encodeName(args[1]).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (pem.isEmpty() || fd < 0)
            return fail(QStringLiteral("cannot create %1 (it must not exist yet)").arg(args[1]));
        // A short write counts as failure.
        const bool ok = ::write(fd, pem.constData(), size_t(pem.size())) == ssize_t(pem.size());
        ::close(fd);
        return ok ? 0 : fail(QStringLiteral("cannot write %1").arg(args[1]));
    }
    if (args.size() == 2 && args[0] == QLatin1String("--public-key")) {
        QByteArray pem;
        if (!readWhole(args[1], &pem))
            return fail(QStringLiteral("cannot read %1").arg(args[1]));
        const QByteArray key = services::Ed25519PublicKeyOf(pem);
        if (key.isEmpty())
            return fail(QStringLiteral("%1 is not an Ed25519 private key").arg(args[1]));
        std::printf("%s\n", key.toHex().constData());
        return 0;
    }
    // Reached by any argument list the two key forms did not take, including those forms with a
    // wrong argument count.
    if (args.size() < 2 || args[0].startsWith(QLatin1String("--")))
        return usage();
    QString program;
    QString out;
    // Options follow KEY and DESCRIPTION; an unknown option or one missing its value ends with
    // usage().
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == QLatin1String("-o") && i + 1 < args.size())
            out = args[++i];
        else
            return usage();
    }
    QByteArray pem, text;
    if (!readWhole(args[0], &pem))
        return fail(QStringLiteral("cannot read %1").arg(args[0]));
    if (!readWhole(args[1], &text))
        return fail(QStringLiteral("cannot read %1").arg(args[1]));
    // Size and hash come from the program file and overwrite any values in the description before
    // signing, so the signature covers them.
    if (!program.isEmpty()) {
        const QByteArray sha = services::FileSha256(program);
        if (sha.isEmpty())
            return fail(QStringLiteral("cannot read %1").arg(program));
        text = withValue(text, "FileSize", QByteArray::number(QFileInfo(program).size()));
        text = withValue(text, "SHA256", sha.toHex());
    }
    QString error;
    const QByteArray signedText = services::SignDescription(text, pem, &error);
    if (signedText.isEmpty())
        return fail(error);
    // Splits and parses the signed result again as a check; a failure only prints a warning, and
    // the output is still written with status 0.
    services::VersionDescription d;
    QByteArray signedPart, signature;
    if (!services::SplitSignedDescription(signedText, &signedPart, &signature)
        || !services::ParseVersionDescription(signedPart, &d) || d.sha256.isEmpty() || d.fileSize <= 0)
        std::fputs("update-sign: warning: the description has no usable FileSize or SHA256; "
                   "the program will refuse it\n",
                   stderr);
    // Without -o the signed bytes go to stdout unchanged, with no newline added.
    if (out.isEmpty()) {
        std::fwrite(signedText.constData(), 1, size_t(signedText.size()), stdout);
        return 0;
    }
    QFile f(out);
    // An existing OUT is truncated, and a short write is reported as failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(signedText) != signedText.size())
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}
