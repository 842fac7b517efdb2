#include "sites/PastURL.h"
#include "sites/SiteURL.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include "../support/PrintQString.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sites;

TEST(SiteURLBuild, Table)
{
    struct Case
    {
        bool connected, anonymous;
        const char *server, *user, *password, *dir;
        bool copyCredentials;
        const char *selected; // one selected remote entry, or null
        const char *expected;
    } cases[] = {
        {false, true, "h", "", "", "/pub", false, nullptr, ""},
        {false, false, "h", "u", "p", "/", true, "file.txt", ""},
        {true, true, "ftp.example.com", "anonymous", "visit@", "/pub/linux", true, nullptr,
         "ftp://ftp.example.com/pub/linux/"},
        {true, true, "ftp.example.com", "anonymous", "visit@", "/pub/linux", false, "debian",
         "ftp://ftp.example.com/pub/linux/debian/"},
        {true, true, "h", "", "", "/", false, nullptr, "ftp://h/"},
        {true, true, "h", "", "", "", false, "a.txt", "ftp://h/a.txt/"},
        {true, false, "10.0.0.5", "user", "p:w", "/home/user/", true, nullptr, "ftp://user:p:w@10.0.0.5/home/user/"},
        {true, false, "10.0.0.5", "user", "pw", "/home/user", false, nullptr, "ftp://10.0.0.5/home/user/"},
        {true, false, "h", "u", "p", "relative/dir", true, nullptr, "ftp://u:p@h/relative/dir/"},
        {true, true, "h", "", "", "//double", false, nullptr, "ftp://h//double/"},
        {true, true, "h", "", "", "/软件/工具", false, "两个", "ftp://h/软件/工具/两个/"},
    };
    for (const Case &c : cases) {
        SiteURLSource s{c.connected, c.anonymous, QString::fromUtf8(c.server), QString::fromUtf8(c.user),
                        QString::fromUtf8(c.password), QString::fromUtf8(c.dir)};
        int asked = 0;
        auto ask = [&] {
            ++asked;
            return c.copyCredentials;
        };
        const QStringList selected = c.selected ? QStringList{QString::fromUtf8(c.selected)} : QStringList{};
        EXPECT_EQ(CopySiteURLText(s, ask, selected), QString::fromUtf8(c.expected)) << c.expected;
        // Only a named login is asked about its credentials.
        EXPECT_EQ(asked, c.connected && !c.anonymous ? 1 : 0) << c.expected;
    }
    SiteURLSource s{true, true, QStringLiteral("h"), {}, {}, QStringLiteral("/d")};
    EXPECT_EQ(CopySiteURLText(s, {}, {QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("ftp://h/d/"));
}

// The address leads back to the same server: a port other than the
// scheme's default is written after the host.
TEST(SiteURLBuild, PortOtherThanTheDefaultIsKept)
{
    struct Case
    {
        TlsMode tls;
        int port;
        const char *server;
        const char *expected;
    } cases[] = {
        {TlsMode::Off, 2121, "127.0.0.1", "ftp://127.0.0.1:2121/pub/"},
        {TlsMode::Off, 21, "127.0.0.1", "ftp://127.0.0.1/pub/"},
        {TlsMode::Off, 0, "h", "ftp://h/pub/"},
        {TlsMode::Explicit, 21, "h", "ftpes://h/pub/"},
        {TlsMode::Explicit, 2990, "h", "ftpes://h:2990/pub/"},
        {TlsMode::Implicit, 990, "h", "ftps://h/pub/"},
        {TlsMode::Implicit, 21, "h", "ftps://h:21/pub/"},
        {TlsMode::Off, 2121, "::1", "ftp://[::1]:2121/pub/"},
    };
    for (const Case &c : cases) {
        SiteURLSource s;
        s.connected = true;
        s.anonymous = true;
        s.server = QString::fromUtf8(c.server);
        s.currentDirectory = QStringLiteral("/pub");
        s.tls = c.tls;
        s.port = c.port;
        const QString built = BuildSiteURL(s, {});
        EXPECT_EQ(built, QString::fromUtf8(c.expected));
        // Pasted again, it names the same server and port.
        PastedURL back;
        ASSERT_EQ(ParsePastedURL(built, &back), PasteResult::Ok) << c.expected;
        EXPECT_EQ(back.port, c.port == 0 ? defaultPortFor(c.tls) : c.port) << c.expected;
    }
    SiteURLSource named;
    named.connected = true;
    named.server = QStringLiteral("h");
    named.userName = QStringLiteral("u");
    named.password = QStringLiteral("p");
    named.port = 2121;
    EXPECT_EQ(BuildSiteURL(named, [] { return true; }), QStringLiteral("ftp://u:p@h:2121/"));
}

TEST(SiteURLPaste, EscapesAreDecoded)
{
    struct Case
    {
        const char *text;
        bool usable;
        const char *user, *password, *path;
    } cases[] = {
        {"ftp://h/%E6%96%87%E6%A1%A3/", true, "anonymous", "visit@", "/文档/"},
        {"ftp://us%65r:p%40ss@h/a%20b", true, "user", "p@ss", "/a b"},
        {"ftp://h/100%/", true, "anonymous", "visit@", "/100%/"},      // no escape: as written
        {"ftp://h/%FF%FE/", true, "anonymous", "visit@", "/%FF%FE/"},  // not UTF-8: as written
        {"ftp://h/a%0Ab/", false, "", "", ""},                         // a line break in the path
        {"ftp://u:p%0D%0AQUIT@h/", false, "", "", ""},
    };
    for (const Case &c : cases) {
        PastedURL url;
        ASSERT_EQ(ParsePastedURL(QString::fromUtf8(c.text), &url), PasteResult::Ok) << c.text;
        EXPECT_EQ(DecodePastedURL(&url), c.usable) << c.text;
        if (!c.usable)
            continue;
        EXPECT_EQ(url.userName, QString::fromUtf8(c.user)) << c.text;
        EXPECT_EQ(url.password, QString::fromUtf8(c.password)) << c.text;
        EXPECT_EQ(url.path, QString::fromUtf8(c.path)) << c.text;
    }
}

TEST(SiteURLPaste, Table)
{
    struct Case
    {
        const char *text;
        PasteResult result;
        const char *host, *user, *password;
        int port;
        const char *path;
        bool anonymous;
    } cases[] = {
        {"ftp://demo:secret@127.0.0.1:2121/pub/", PasteResult::Ok, "127.0.0.1", "demo", "secret", 2121, "/pub/", false},
        {"ftp://ftp.example.com", PasteResult::Ok, "ftp.example.com", "anonymous", "visit@", 21, "", true},
        {"FTP://Host.Example/", PasteResult::Ok, "Host.Example", "anonymous", "visit@", 21, "/", true},
        {"Ftp://h/a/b c/", PasteResult::Ok, "h", "anonymous", "visit@", 21, "/a/b c/", true},
        {"ftp://u:p@ss@host/x", PasteResult::Ok, "ss@host", "u", "p", 21, "/x", false},
        {"ftp://u:a:b@h", PasteResult::Ok, "h", "u", "a:b", 21, "", false},
        {"ftp://:@h:21", PasteResult::Ok, "h", "", "", 21, "", false},
        {"ftp://h/p%20q", PasteResult::Ok, "h", "anonymous", "visit@", 21, "/p%20q", true},
        {"ftp://用户:密码@服务器/目录", PasteResult::Ok, "服务器", "用户", "密码", 21, "/目录", false},
        {"ftp://user@host", PasteResult::Rejected, "", "", "", 0, "", false},
        {"http://host/", PasteResult::Rejected, "", "", "", 0, "", false},
        {"ftp:/host", PasteResult::Rejected, "", "", "", 0, "", false},
        {"ftp://", PasteResult::Rejected, "", "", "", 0, "", false},
        {"ftp://u:p@:21/", PasteResult::Rejected, "", "", "", 0, "", false},
        {"ftp://host:port/", PasteResult::Failed, "", "", "", 0, "", false},
        {"ftp://host:/", PasteResult::Failed, "", "", "", 0, "", false},
        {"ftp://host:70000", PasteResult::Failed, "", "", "", 0, "", false},
        {"ftp://host:-1", PasteResult::Failed, "", "", "", 0, "", false},
    };
    for (const Case &c : cases) {
        PastedURL url;
        url.host = QStringLiteral("untouched");
        const PasteResult r = ParsePastedURL(QString::fromUtf8(c.text), &url);
        EXPECT_EQ(int(r), int(c.result)) << c.text;
        if (r != PasteResult::Ok) {
            EXPECT_EQ(url.host, QStringLiteral("untouched")) << c.text;
            continue;
        }
        EXPECT_EQ(url, (PastedURL{QString::fromUtf8(c.host), QString::fromUtf8(c.user), QString::fromUtf8(c.password),
                                  c.port, QString::fromUtf8(c.path), c.anonymous}))
            << c.text;
    }
}

TEST(SiteURLPaste, LongPathAndPasswordAreCut)
{
    PastedURL url;
    const QString longPart(1500, QLatin1Char('x'));
    ASSERT_EQ(ParsePastedURL(QStringLiteral("ftp://u:") + longPart + QStringLiteral("@h/") + longPart, &url),
              PasteResult::Ok);
    EXPECT_EQ(url.password.size(), MaxURLPart);
    EXPECT_EQ(url.path.size(), MaxURLPart);
    EXPECT_TRUE(url.path.startsWith(QLatin1Char('/')));
}

TEST(SiteURLPaste, OkButtonRule)
{
    struct { const char *text; bool ok; } cases[] = {
        {"", false}, {"ftp:/", false}, {"ftp://", true}, {"FTP://h", true}, {" ftp://h", false},
        {"ftps://h", true}, {"FTPES://h", true}, {"ftpx://h", false}, {"sftp://h", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PastedTextAcceptable(QString::fromUtf8(c.text)), c.ok) << c.text;
}

namespace {

struct BoxRecorder
{
    QStringList texts;
    BoxRecorder()
    {
        ui::SetMessageBoxHook([this](ui::MessageKind, const QString &t) {
            texts.append(t);
            return true;
        });
    }
    ~BoxRecorder() { ui::SetMessageBoxHook({}); }
};

} // namespace

TEST(PasteWindow, ConfirmedAddressBecomesAConnectRequest)
{
    ui::SetUseSimplified(true);
    TPastFtpURL w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("粘贴URL"));
    EXPECT_FALSE(w.okButton()->isEnabled());
    QList<ConnectRequest> requests;
    QObject::connect(&w, &TPastFtpURL::connectRequested, [&](const ConnectRequest &r) { requests.append(r); });
    QTimer::singleShot(0, &w, [&] {
        w.urlEdit()->setText(QStringLiteral("ftp://demo:pw@127.0.0.1:2121/pub/"));
        EXPECT_TRUE(w.okButton()->isEnabled());
        emit w.urlEdit()->returnPressed();
    });
    EXPECT_TRUE(w.Open());
    ASSERT_EQ(requests.size(), 1);
    const ConnectRequest &r = requests[0];
    EXPECT_EQ(r.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r.port, 2121);
    EXPECT_EQ(r.userName, QStringLiteral("demo"));
    EXPECT_EQ(r.password, QStringLiteral("pw"));
    EXPECT_FALSE(r.anonymous);
    EXPECT_TRUE(r.fromPastedURL);
    EXPECT_EQ(r.urlPath, QStringLiteral("/pub/"));
    EXPECT_TRUE(r.remoteFolder.isEmpty());
}

TEST(PasteWindow, AnEncodedPathIsDecodedAsOnTheCommandLine)
{
    BoxRecorder boxes;
    TPastFtpURL w;
    w.urlEdit()->setText(QStringLiteral("ftp://demo:pw@127.0.0.1:2121/%E6%96%87%E6%A1%A3/"));
    w.OkClicked();
    ASSERT_TRUE(w.confirmed());
    EXPECT_EQ(w.connectRequest().urlPath, QStringLiteral("/文档/"));
    TPastFtpURL bad;
    bad.urlEdit()->setText(QStringLiteral("ftp://h/a%0D%0ADELE%20x"));
    bad.OkClicked();
    EXPECT_FALSE(bad.confirmed());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("  URL地址错误 ")});
}

TEST(PasteWindow, BadAddressesTellOrCloseQuietly)
{
    BoxRecorder boxes;
    {
        TPastFtpURL w;
        w.urlEdit()->setText(QStringLiteral("ftp://user@host"));
        w.OkClicked();
        EXPECT_FALSE(w.confirmed());
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("  URL地址错误 ")});
    }
    {
        TPastFtpURL w;
        w.urlEdit()->setText(QStringLiteral("ftp://host:abc/"));
        w.OkClicked();
        EXPECT_FALSE(w.confirmed());
        EXPECT_EQ(boxes.texts.size(), 1);
    }
    ui::SetUseSimplified(false);
    TPastFtpURL w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("粘貼URL"));
    EXPECT_EQ(w.okButton()->text(), QStringLiteral("確  定"));
    ui::SetUseSimplified(true);
}
