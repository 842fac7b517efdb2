// The developer console over TLS: tls, trust and ftps:// / ftpes://
// addresses against the real server.

#include "platform/TlsSession.h"
#include "support/EventLoopWait.h"
#include "support/PyFtpdServer.h"
#include "support/TlsTestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using testsupport::PyFtpdServer;

namespace {

QStringList RunFtpsh(const QByteArray &input, const QString &folder, int *exitCode)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/ftpsh");
    EXPECT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, {});
    p.write(input);
    p.closeWriteChannel();
    *exitCode = -1;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct ShellCase {
    const char *name;
    const char *serverMode; // the server's TLS: "explicit" or "implicit"
    // The script; %PORT% and %STORE% are filled in.
    const char *script;
    int exitCode;
    bool loggedIn;
    bool fingerprintPrinted;
};

class FtpshTls : public ::testing::TestWithParam<ShellCase>
{
};

TEST_P(FtpshTls, Script)
{
    const ShellCase c = GetParam();
    testsupport::ensureCoreApplication();
    QTemporaryDir work;
    const testsupport::TestCertificate certificate =
        testsupport::makeSelfSignedCertificate(QStringLiteral("localhost"));
    const QString pem = work.filePath(QStringLiteral("server.pem"));
    ASSERT_TRUE(certificate.writePemFile(pem));
    PyFtpdServer server({QStringLiteral("--tls"), QLatin1String(c.serverMode), QStringLiteral("--cert"), pem});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    const QByteArray payload = QByteArray("over TLS\r\n").repeated(5000);
    QFile file(server.root() + QStringLiteral("/note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(payload);
    file.close();

    const QString store = work.filePath(QStringLiteral("TrustedCerts.txt"));
    QByteArray script(c.script);
    script.replace("%PORT%", QByteArray::number(server.port()));
    script.replace("%STORE%", store.toLocal8Bit());
    int exitCode = 0;
    const QStringList lines = RunFtpsh(script, work.path(), &exitCode);
    const std::string dump = lines.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(exitCode, c.exitCode) << dump;
    EXPECT_EQ(lines.contains(QStringLiteral("info infoLoggedIn Logged in")), c.loggedIn) << dump;
    const QString fingerprint = platform::TlsCertificateInfo::fromDer(certificate.der).sha256;
    EXPECT_EQ(lines.contains(QStringLiteral("trusted ") + fingerprint), c.fingerprintPrinted) << dump;
    EXPECT_EQ(QFile::exists(store), c.fingerprintPrinted) << dump;
    if (c.loggedIn) {
        EXPECT_EQ(lines.filter(QStringLiteral("f\tnote.txt\t%1\t").arg(payload.size())).size(), 1) << dump;
        QFile got(work.filePath(QStringLiteral("got.txt")));
        ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << dump;
        EXPECT_TRUE(got.readAll() == payload);
    } else {
        EXPECT_EQ(lines.filter(QStringLiteral("error errorServerRefused")).size(), 1) << dump;
        EXPECT_TRUE(lines.filter(QStringLiteral("info infoCommand USER")).isEmpty()) << dump;
    }
}

const ShellCase ShellCases[] = {
    {"ExplicitTrusted", "explicit",
     "set truststore %STORE%\ntls explicit\ntrust on\npassive on\nopen 127.0.0.1 %PORT% user pass\nls\n"
     "get note.txt got.txt\nquit\n",
     0, true, true},
    {"ImplicitAddressTrusted", "implicit",
     "set truststore %STORE%\ntrust on\nurl ftps://user:pass@127.0.0.1:%PORT%/\nls\nget note.txt got.txt\nquit\n",
     0, true, true},
    {"ExplicitAddressRefusedByDefault", "explicit",
     "set truststore %STORE%\nurl ftpes://user:pass@127.0.0.1:%PORT%/\nls\n", 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Scripts, FtpshTls, ::testing::ValuesIn(ShellCases),
                         [](const ::testing::TestParamInfo<ShellCase> &row) { return row.param.name; });

} // namespace
