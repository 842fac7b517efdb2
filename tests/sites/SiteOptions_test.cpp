/*
 * Tests for the per-site connection options (TLS mode, file-name charset, passive-address rule)
 * wherever they appear. These include pasted and copied addresses, scheme splitting for the
 * transfer engine, option names, the packed quick-connect history, and the quick-connect dialog.
 * They also cover the SiteOptions.json file written beside the book and the site manager's use of
 * it. The options file stays separate: the book's bytes are the same with or without options, and
 * each entry names a site by its path of node texts. A missing or damaged file leaves sites with
 * tlsKnown false. The connect request then uses explicit TLS, and connecting asks before going
 * plain. Damaged-file cases run as a parameterized table, and the dialog tests hook message boxes
 * as in the site manager tests.
 */
#include "sites/ConnectHistory.h"
#include "sites/PastURL.h"
#include "sites/Seal.h"
#include "sites/SiteBook.h"
#include "sites/SiteConnect.h"
#include "sites/SiteManage.h"
#include "sites/SiteOptionsFile.h"
#include "sites/SiteURL.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"

#include "../support/PrintQString.h"
#include "../support/LocalFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace sites;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Builds a SiteOptions with the given TLS mode and, where passed, charset and passive rule.
SiteOptions options(TlsMode tls, NameCharset charset = NameCharset::Auto, bool passiveRule = true)
{
    SiteOptions o;
    o.tls = tls;
    o.charset = charset;
    o.passiveAddressRule = passiveRule;
    return o;
}

// ------------------------------------------------------------ addresses

TEST(SecureAddresses, PastedSchemesAndIPv6)
{
    // One row per pasted text. host, port, TLS mode and path are checked only when the result is
    // Ok.
    struct Case
    {
        const char *text;
        PasteResult result;
        const char *host;
        int port;
        TlsMode tls;
        const char *path;
    } cases[] = {
        {"ftp://h/x", PasteResult::Ok, "h", 21, TlsMode::Off, "/x"},
        {"ftps://h/x", PasteResult::Ok, "h", 990, TlsMode::Implicit, "/x"},
        {"FTPS://u:p@h:2990", PasteResult::Ok, "h", 2990, TlsMode::Implicit, ""},
        {"ftpes://h", PasteResult::Ok, "h", 21, TlsMode::Explicit, ""},
        {"FtpEs://u:p@h:2121/pub/", PasteResult::Ok, "h", 2121, TlsMode::Explicit, "/pub/"},
        {"ftp://[::1]:2121/pub", PasteResult::Ok, "::1", 2121, TlsMode::Off, "/pub"},
        {"ftps://[2001:db8::7]/", PasteResult::Ok, "2001:db8::7", 990, TlsMode::Implicit, "/"},
        {"ftpes://u:p:q@[fe80::1]", PasteResult::Ok, "fe80::1", 21, TlsMode::Explicit, ""},
        {"ftp://[::1", PasteResult::Rejected, "", 0, TlsMode::Off, ""},
        {"ftp://[::1]x:21", PasteResult::Rejected, "", 0, TlsMode::Off, ""},
        {"ftp://[]:21", PasteResult::Rejected, "", 0, TlsMode::Off, ""},
        {"ftp://[::1]:99999", PasteResult::Failed, "", 0, TlsMode::Off, ""},
        {"sftp://h", PasteResult::Rejected, "", 0, TlsMode::Off, ""},
        {"ftpx://h", PasteResult::Rejected, "", 0, TlsMode::Off, ""},
    };
    for (const Case &c : cases) {
        PastedURL url;
        const PasteResult r = ParsePastedURL(QString::fromUtf8(c.text), &url);
        EXPECT_EQ(int(r), int(c.result)) << c.text;
        if (r != PasteResult::Ok)
            continue;
        // For an IPv6 host the brackets are stripped: "[::1]" gives "::1".
        EXPECT_EQ(url.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.path, QString::fromUtf8(c.path)) << c.text;
        // The request built from the paste carries the same TLS mode and port.
        const ConnectRequest request = PastedConnectRequest(url);
        EXPECT_EQ(request.options.tls, c.tls) << c.text;
        EXPECT_EQ(request.port, c.port) << c.text;
    }
}

TEST(SecureAddresses, CopiedAddressKeepsTheScheme)
{
    struct Case
    {
        TlsMode tls;
        const char *server;
        const char *expected;
    } cases[] = {
        {TlsMode::Off, "h", "ftp://h/pub/"},
        {TlsMode::Explicit, "h", "ftpes://h/pub/"},
        {TlsMode::Implicit, "h", "ftps://h/pub/"},
        {TlsMode::Implicit, "::1", "ftps://[::1]/pub/"},
    };
    for (const Case &c : cases) {
        // Path "/pub" comes out as "/pub/" in the copied address. The TLS mode picks the scheme,
        // and an IPv6 server is bracketed.
        SiteURLSource s{true, true, QString::fromUtf8(c.server), {}, {}, QStringLiteral("/pub")};
        s.tls = c.tls;
        const QString url = BuildSiteURL(s, {});
        EXPECT_EQ(url, QString::fromUtf8(c.expected));
        // What is copied pastes back as the same site.
        PastedURL back;
        // The copied text must paste back as the same host and mode.
        ASSERT_EQ(ParsePastedURL(url, &back), PasteResult::Ok) << c.expected;
        EXPECT_EQ(back.host, QString::fromUtf8(c.server));
        EXPECT_EQ(back.tls, c.tls);
    }
}

// Each row gives the input, the address handed on, the mode, and the default port.
TEST(SecureAddresses, EngineAddressesMapToFtpWithAMode)
{
    struct Case
    {
        const char *in;
        const char *out;
        TlsMode tls;
        int port;
    } cases[] = {
        {"ftps://u:p@host/dir/", "ftp://u:p@host/dir/", TlsMode::Implicit, 990},
        {"  FTPES://host:2121/  ", "ftp://host:2121/", TlsMode::Explicit, 21},
        {"ftp://host/", "ftp://host/", TlsMode::Off, 21},
        {"http://host/", "http://host/", TlsMode::Off, 21},
        {"ftps:/host", "ftps:/host", TlsMode::Off, 21},
        {"", "", TlsMode::Off, 21},
    };
    // "ftps" and "ftpes" become "ftp" with a mode: implicit defaults to 990, explicit to 21.
    // Surrounding spaces are trimmed and case is ignored. Any other text, including "ftps:/host"
    // with one slash, passes through unchanged as Off with 21.
    for (const Case &c : cases) {
        const FtpAddress a = splitSecureScheme(c.in);
        EXPECT_EQ(a.address, QByteArray(c.out)) << c.in;
        EXPECT_EQ(a.tls, c.tls) << c.in;
        EXPECT_EQ(a.defaultPort, c.port) << c.in;
    }
}

TEST(SecureAddresses, OptionNames)
{
    for (TlsMode m : {TlsMode::Off, TlsMode::Explicit, TlsMode::Implicit}) {
        TlsMode back = TlsMode::Off;
        // Upper-casing the name shows that the parser ignores case.
        ASSERT_TRUE(tlsModeFromName(tlsModeName(m).toUpper(), &back));
        EXPECT_EQ(back, m);
    }
    for (NameCharset c : {NameCharset::Auto, NameCharset::Utf8, NameCharset::Gbk}) {
        NameCharset back = NameCharset::Auto;
        // A leading space shows that the parser tolerates surrounding blanks.
        ASSERT_TRUE(charsetFromName(QLatin1Char(' ') + charsetName(c), &back));
        EXPECT_EQ(back, c);
    }
    TlsMode untouched = TlsMode::Implicit;
    // An unknown name returns false and leaves the output variable as it was.
    EXPECT_FALSE(tlsModeFromName(QStringLiteral("ssl"), &untouched));
    EXPECT_EQ(untouched, TlsMode::Implicit);
}

// ------------------------------------------------------------ quick-connect history

TEST(HistoryOptions, EntriesOfPlainSitesKeepTheirOldForm)
{
    // Fields are joined by 『 with a trailing separator. A record with default options keeps the
    // five-field form.
    ConnectRecord r{QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("21"), false, {}};
    EXPECT_EQ(PackConnectRecord(r), QStringLiteral("h『u『p『21『0『"));

    r.options = options(TlsMode::Implicit, NameCharset::Gbk, false);
    r.port = QStringLiteral("990");
    const QString packed = PackConnectRecord(r);
    // With non-default options, three fields are appended: TLS name, charset name, and the passive
    // rule as 0 or 1.
    EXPECT_EQ(packed, QStringLiteral("h『u『p『990『0『implicit『gbk『0『"));
    ConnectRecord back;
    ASSERT_TRUE(UnpackConnectRecord(packed, &back));
    EXPECT_EQ(back, r);

    // An entry written before options existed, and one with values not known.
    ASSERT_TRUE(UnpackConnectRecord(QStringLiteral("h『u『p『21『1『"), &back));
    EXPECT_TRUE(back.options.isDefault());
    // Unknown option values also fall back to defaults, while the anonymous flag "1" is still
    // read.
    ASSERT_TRUE(UnpackConnectRecord(QStringLiteral("h『u『p『21『1『quantum『latin1『x『"), &back));
    EXPECT_EQ(back.options, SiteOptions{});
    EXPECT_TRUE(back.anonymous);
}

class QuickConnectOptions : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // A profile file in the temporary directory, read and written by the quick-connect form.
    platform::ProfileFile ini{dir.filePath(QStringLiteral("Config.ini"))};

    void SetUp() override { ui::SetUseSimplified(true); }
    template <typename T>
    static T *child(TFastConnForm &f, const char *name)
    {
        // qobject_cast gives null when the named control is not of type T.
        return qobject_cast<T *>(f.control(QLatin1String(name)));
    }
};

TEST_F(QuickConnectOptions, HistoryFillsAndRemembersTheOptions)
{
    ConnectRecord r{QStringLiteral("secure.example"), QStringLiteral("u"), QStringLiteral("p"),
                    QStringLiteral("990"), false, {}};
    r.options = options(TlsMode::Implicit, NameCharset::Utf8, false);
    // A history entry stored the way ConnectHistory reads it: packed, then sealed with the history
    // key under key ID1 of section Connect.
    ini.WriteString(QStringLiteral("Connect"), QStringLiteral("ID1"), SealString(PackConnectRecord(r), HistoryKey()));

    TFastConnForm f(&ini);
    // Combo box indices equal the enum values, so the index can be compared with the enum cast to
    // int.
    EXPECT_EQ(child<QComboBox>(f, "SiteTlsMode")->currentIndex(), int(TlsMode::Implicit));
    EXPECT_EQ(child<QComboBox>(f, "SiteCharset")->currentIndex(), int(NameCharset::Utf8));
    EXPECT_FALSE(child<QCheckBox>(f, "SitePassiveRule")->isChecked());
    EXPECT_EQ(f.connectRequest().options, r.options);
    EXPECT_EQ(f.connectRequest().port, 990);

    // Switching to explicit TLS brings the port back to 21 (it was 990).
    child<QComboBox>(f, "SiteTlsMode")->setCurrentIndex(int(TlsMode::Explicit));
    EXPECT_EQ(child<QLineEdit>(f, "SitePort")->text(), QStringLiteral("21"));
    // Saving the password is what makes connecting write the history entry checked below.
    child<QCheckBox>(f, "AutoSavePassword")->setChecked(true);
    f.ConnectClicked();
    ASSERT_TRUE(f.confirmed());

    // Reads the history back from the same profile file, the way a later session would.
    ConnectHistory history(&ini, HistoryKey());
    history.Load();
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history.record(0).options, options(TlsMode::Explicit, NameCharset::Utf8, false));
    EXPECT_EQ(history.record(0).port, QStringLiteral("21"));
}

TEST_F(QuickConnectOptions, PortFollowsTheModeOnlyFromItsDefault)
{
    // The port changes with the mode only while it shows the previous mode's default. 21 becomes
    // 990 and then 21 again, but a typed 2121 stays.
    TFastConnForm f(&ini);
    auto *mode = child<QComboBox>(f, "SiteTlsMode");
    auto *port = child<QLineEdit>(f, "SitePort");
    EXPECT_EQ(port->text(), QStringLiteral("21"));
    mode->setCurrentIndex(int(TlsMode::Implicit));
    EXPECT_EQ(port->text(), QStringLiteral("990"));
    mode->setCurrentIndex(int(TlsMode::Off));
    EXPECT_EQ(port->text(), QStringLiteral("21"));
    port->setText(QStringLiteral("2121"));
    mode->setCurrentIndex(int(TlsMode::Implicit));
    EXPECT_EQ(port->text(), QStringLiteral("2121"));
}

TEST_F(QuickConnectOptions, TextsInBothLanguages)
{
    TFastConnForm f(&ini);
    auto *mode = child<QComboBox>(f, "SiteTlsMode");
    EXPECT_EQ(mode->itemText(0), QStringLiteral("不加密"));
    EXPECT_EQ(mode->itemText(2), QStringLiteral("隐式 TLS"));
    EXPECT_EQ(child<QComboBox>(f, "SiteCharset")->itemText(0), QStringLiteral("自动"));
    ui::SetUseSimplified(false);
    f.SetTexts();
    EXPECT_EQ(mode->itemText(1), QStringLiteral("顯式 TLS"));
    EXPECT_EQ(mode->itemText(2), QStringLiteral("隱式 TLS"));
    EXPECT_EQ(child<QComboBox>(f, "SiteCharset")->itemText(0), QStringLiteral("自動"));
    EXPECT_EQ(child<QCheckBox>(f, "SitePassiveRule")->text(), QStringLiteral("被動模式使用服務器地址"));
    ui::SetUseSimplified(true);
}

// ------------------------------------------------------------ site options file

class SiteOptionsFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString book = dir.filePath(QStringLiteral("ftp.dat"));
    // The options file path is derived from the book path. The listing below shows it as
    // SiteOptions.json in the same directory.
    QString optionsFile = siteOptionsPathFor(book);

    // Root / G{ a, b } / c
    void build(TSiteTree &tree)
    {
        // Site c gets no port, unlike a and b.
        TSiteNode *root = tree.insertNode(nullptr, -1, QStringLiteral("站点管理"), siGroupExpanded,
                                          std::make_unique<TSiteInfo>());
        TSiteNode *g = tree.insertNode(root, -1, QStringLiteral("G"), siGroupExpanded, std::make_unique<TSiteInfo>());
        for (const char *name : {"a", "b"}) {
            auto r = std::make_unique<TSiteInfo>();
            r->ServerName = QStringLiteral("host-%1").arg(QLatin1String(name));
            r->Port = QStringLiteral("21");
            tree.insertNode(g, -1, QLatin1String(name), siSite, std::move(r));
        }
        auto r = std::make_unique<TSiteInfo>();
        r->ServerName = QStringLiteral("host-c");
        tree.insertNode(root, -1, QStringLiteral("c"), siSite, std::move(r));
    }

    static TSiteNode *find(const TSiteTree &tree, const QString &text)
    {
        for (TSiteNode *n : tree.nodes())
            if (n->text == text)
                return n;
        return nullptr;
    }

    // Saves book and options as the site manager does and reads both back.
    void saveAndReload(TSiteTree &tree, TSiteTree &again)
    {
        ASSERT_TRUE(SaveSiteBook(tree, book));
        ASSERT_TRUE(SaveSiteOptions(tree, optionsFile));
        ASSERT_EQ(LoadSiteBook(again, book).status, SiteBookLoad::Loaded);
        const SiteOptionsLoad load = LoadSiteOptions(again, optionsFile);
        ASSERT_EQ(load.status, SiteOptionsLoad::Loaded);
        EXPECT_TRUE(load.message.isEmpty()) << load.message.toStdString();
    }
};

TEST_F(SiteOptionsFileTest, OptionsLeaveTheSiteBookBytesAlone)
{
    // A tree saved without any options gives the reference bytes for the book.
    TSiteTree plain;
    build(plain);
    ASSERT_TRUE(SaveSiteBook(plain, book));
    const QByteArray plainBytes = readFile(book);

    TSiteTree tree;
    build(tree);
    find(tree, QStringLiteral("a"))->options = options(TlsMode::Explicit, NameCharset::Utf8);
    find(tree, QStringLiteral("c"))->options = options(TlsMode::Implicit, NameCharset::Gbk, false);
    TSiteTree again;
    saveAndReload(tree, again);
    // Setting options changed nothing in the book file itself.
    EXPECT_EQ(readFile(book), plainBytes);
    EXPECT_EQ(find(again, QStringLiteral("a"))->options, options(TlsMode::Explicit, NameCharset::Utf8));
    EXPECT_TRUE(find(again, QStringLiteral("b"))->options.isDefault());
    EXPECT_EQ(find(again, QStringLiteral("c"))->options, options(TlsMode::Implicit, NameCharset::Gbk, false));

    // Only the sites with options of their own are written.
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(optionsFile));
    // Only a and c have options of their own, so the file lists two sites.
    EXPECT_EQ(doc.object().value(QStringLiteral("sites")).toArray().size(), 2);
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.sort();
    // Saving adds no files beyond the book and its options file.
    EXPECT_EQ(files, (QStringList{QStringLiteral("SiteOptions.json"), QStringLiteral("ftp.dat")}));
}

TEST_F(SiteOptionsFileTest, RenamedAndMovedSitesKeepTheirOptions)
{
    TSiteTree tree;
    build(tree);
    find(tree, QStringLiteral("a"))->options = options(TlsMode::Explicit);
    find(tree, QStringLiteral("c"))->options = options(TlsMode::Implicit);
    TSiteTree first;
    saveAndReload(tree, first);

    // After a first save, a is renamed, c is moved into G and b is removed. The second save writes
    // the new paths.
    tree.setNodeText(find(tree, QStringLiteral("a")), QStringLiteral("renamed"));
    tree.moveNode(find(tree, QStringLiteral("c")), find(tree, QStringLiteral("G")), -1);
    tree.removeNode(find(tree, QStringLiteral("b")));
    TSiteTree again;
    saveAndReload(tree, again);
    EXPECT_EQ(find(again, QStringLiteral("renamed"))->options, options(TlsMode::Explicit));
    TSiteNode *c = find(again, QStringLiteral("c"));
    EXPECT_EQ(c->parent()->text, QStringLiteral("G"));
    EXPECT_EQ(c->options, options(TlsMode::Implicit));

    // A new site in the place of a renamed one starts with the defaults.
    auto r = std::make_unique<TSiteInfo>();
    // The rewritten file names the renamed site by its new text, so a new site reusing the old
    // name has no entry.
    tree.insertNode(find(tree, QStringLiteral("G")), -1, QStringLiteral("a"), siSite, std::move(r));
    TSiteTree third;
    saveAndReload(tree, third);
    EXPECT_TRUE(find(third, QStringLiteral("a"))->options.isDefault());
}

TEST_F(SiteOptionsFileTest, SitesWithTheSamePathAndTextsTheBookCannotHold)
{
    TSiteTree tree;
    build(tree);
    TSiteNode *g = find(tree, QStringLiteral("G"));
    // Two sites of one name, a name GBK cannot write, and one beyond 255 bytes.
    TSiteNode *twin1 = tree.insertNode(g, -1, QStringLiteral("twin"), siSite, std::make_unique<TSiteInfo>());
    TSiteNode *twin2 = tree.insertNode(g, -1, QStringLiteral("twin"), siSite, std::make_unique<TSiteInfo>());
    TSiteNode *emoji = tree.insertNode(g, -1, QStringLiteral("站点😀"), siSite, std::make_unique<TSiteInfo>());
    TSiteNode *longName = tree.insertNode(g, -1, QString(200, QChar(u'长')), siSite, std::make_unique<TSiteInfo>());
    twin1->options = options(TlsMode::Explicit);
    twin2->options = options(TlsMode::Implicit);
    emoji->options = options(TlsMode::Off, NameCharset::Utf8);
    longName->options = options(TlsMode::Off, NameCharset::Gbk);
    TSiteTree again;
    saveAndReload(tree, again);
    QList<SiteOptions> twins;
    for (TSiteNode *n : again.nodes()) {
        if (n->text == QLatin1String("twin"))
            twins.append(n->options);
        // The emoji site's options are matched to it after the reload, even though its text cannot
        // be written in GBK.
        if (n->isSite() && n->text.startsWith(QStringLiteral("站点"))) {
            EXPECT_EQ(n->options.charset, NameCharset::Utf8);
        }
        if (n->text.startsWith(QChar(u'长'))) {
            // The long name comes back shorter than 200 characters, yet its options still arrive.
            EXPECT_LT(n->text.size(), 200);
            EXPECT_EQ(n->options.charset, NameCharset::Gbk);
        }
    }
    // The twins get back their own options in their original order.
    EXPECT_EQ(twins, (QList<SiteOptions>{options(TlsMode::Explicit), options(TlsMode::Implicit)}));
}

// A book without its options file (restored or copied alone, or written
// before the file existed): no site is taken to be plain. The unknown state
// survives saving, and the file is the owner's alone.
TEST_F(SiteOptionsFileTest, AMissingFileLeavesEncryptionUnknown)
{
    TSiteTree tree;
    build(tree);
    ASSERT_TRUE(SaveSiteBook(tree, book));
    TSiteTree loaded;
    ASSERT_EQ(LoadSiteBook(loaded, book).status, SiteBookLoad::Loaded);
    const SiteOptionsLoad load = LoadSiteOptions(loaded, optionsFile);
    EXPECT_EQ(load.status, SiteOptionsLoad::Missing);
    // Without the file, groups count as known and every site as unknown.
    for (TSiteNode *n : loaded.nodes())
        EXPECT_EQ(n->tlsKnown, n->isGroup()) << n->text.toStdString();
    find(loaded, QStringLiteral("b"))->tlsKnown = true; // the user answered for b
    ASSERT_TRUE(SaveSiteOptions(loaded, optionsFile));
    // Of the permission bits kept by the mask, only owner read and write may be set.
    EXPECT_EQ(QFile::permissions(optionsFile) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    // Unknown is written out explicitly, so the state survives a save and reload.
    EXPECT_TRUE(readFile(optionsFile).contains("\"tls\": \"unknown\""));

    TSiteTree again;
    ASSERT_EQ(LoadSiteBook(again, book).status, SiteBookLoad::Loaded);
    const SiteOptionsLoad reload = LoadSiteOptions(again, optionsFile);
    EXPECT_EQ(reload.status, SiteOptionsLoad::Loaded);
    EXPECT_TRUE(reload.message.isEmpty()) << reload.message.toStdString();
    EXPECT_FALSE(find(again, QStringLiteral("a"))->tlsKnown);
    EXPECT_TRUE(find(again, QStringLiteral("b"))->tlsKnown);
    EXPECT_FALSE(find(again, QStringLiteral("c"))->tlsKnown);
}

// One damaged-file row. skipped counts the entries or values the loader passed over. tlsOfA and
// tlsOfAKnown describe site a after the load.
struct DamagedCase
{
    const char *name;
    const char *bytes;
    SiteOptionsLoad::Status status;
    int skipped;
    TlsMode tlsOfA; // what site "a" ends with
    bool tlsOfAKnown = true;
};

// Puts the row's name into gtest's failure output instead of raw struct bytes.
void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }

class DamagedOptions : public SiteOptionsFileTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P(DamagedOptions, GiveDefaultsAndAClearMessage)
{
    const DamagedCase c = GetParam();
    TSiteTree tree;
    build(tree);
    // c gets options before the load, so the test can show that any load resets them.
    find(tree, QStringLiteral("c"))->options = options(TlsMode::Implicit); // to be reset by the load
    ASSERT_TRUE(writeFile(optionsFile, QByteArray(c.bytes)));
    const SiteOptionsLoad load = LoadSiteOptions(tree, optionsFile);
    EXPECT_EQ(load.status, c.status);
    EXPECT_EQ(load.skippedValues, c.skipped);
    // A message is expected unless the file loaded cleanly with nothing skipped.
    EXPECT_EQ(load.message.isEmpty(), c.status == SiteOptionsLoad::Loaded && c.skipped == 0);
    EXPECT_EQ(find(tree, QStringLiteral("a"))->options.tls, c.tlsOfA);
    EXPECT_EQ(find(tree, QStringLiteral("a"))->tlsKnown, c.tlsOfAKnown);
    EXPECT_TRUE(find(tree, QStringLiteral("c"))->options.isDefault());
    // A damaged file never makes a site plain: its encryption is asked.
    EXPECT_EQ(find(tree, QStringLiteral("c"))->tlsKnown, c.status == SiteOptionsLoad::Loaded);
    EXPECT_TRUE(find(tree, QStringLiteral("G"))->tlsKnown) << "groups have no encryption";
    // A refused file is moved aside with its exact bytes. The options path is freed for the next
    // save.
    if (c.status == SiteOptionsLoad::Refused) {
        // Set aside, not lost, and not in the way of the next save.
        EXPECT_FALSE(QFile::exists(optionsFile));
        ASSERT_FALSE(load.keptAs.isEmpty());
        EXPECT_EQ(readFile(load.keptAs), QByteArray(c.bytes));
    }
}

// Rows include BadEntriesSkipped, where four bad entries (a number, a string path, a numeric path,
// an empty path) are skipped and the last one still sets a to explicit. In UnknownValues, three
// bad values count as three skips and leave a unknown. In GoneSitesIgnored, an entry for an absent
// site is neither applied nor counted.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedOptions,
    ::testing::Values(
        DamagedCase{"Empty", "", SiteOptionsLoad::Refused, 0, TlsMode::Off, false},
        DamagedCase{"Truncated", "{\"format\": 1, \"sites\": [{\"path\": [\"站", SiteOptionsLoad::Refused, 0,
                    TlsMode::Off, false},
        DamagedCase{"NotAnObject", "[1, 2]", SiteOptionsLoad::Refused, 0, TlsMode::Off, false},
        DamagedCase{"NoSites", "{\"format\": 1}", SiteOptionsLoad::Refused, 0, TlsMode::Off, false},
        DamagedCase{"UnknownFormat", "{\"format\": 7, \"sites\": []}", SiteOptionsLoad::Refused, 0, TlsMode::Off, false},
        DamagedCase{"BinaryJunk", "\xff\xfe\x00\x01junk", SiteOptionsLoad::Refused, 0, TlsMode::Off, false},
        DamagedCase{"BadEntriesSkipped",
                    "{\"format\": 1, \"sites\": [1, {\"path\": \"站点管理\"}, {\"path\": [1, 2]}, {\"path\": []},"
                    " {\"path\": [\"站点管理\", \"G\", \"a\"], \"tls\": \"explicit\"}]}",
                    SiteOptionsLoad::Loaded, 4, TlsMode::Explicit},
        DamagedCase{"UnknownValues",
                    "{\"format\": 1, \"sites\": [{\"path\": [\"站点管理\", \"G\", \"a\"], \"tls\": \"quantum\","
                    " \"charset\": 5, \"passiveAddressRule\": \"yes\"}]}",
                    SiteOptionsLoad::Loaded, 3, TlsMode::Off, false},
        DamagedCase{"GoneSitesIgnored",
                    "{\"format\": 1, \"sites\": [{\"path\": [\"站点管理\", \"nowhere\"], \"tls\": \"implicit\"}]}",
                    SiteOptionsLoad::Loaded, 0, TlsMode::Off}),
    [](const ::testing::TestParamInfo<DamagedCase> &row) { return std::string(row.param.name); });

// ------------------------------------------------------------ site manager

class SiteManagerOptions : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ftp.dat"));
    // Every message box text shown during the test.
    QStringList boxes;

    void SetUp() override
    {
        ui::SetUseSimplified(true);
        ui::SetMessageBoxHook([this](ui::MessageKind, const QString &text) {
            boxes.append(text);
            // This hook answers "yes" to every box; the unknown-encryption test replaces it.
            return true;
        });
    }
    void TearDown() override { ui::SetMessageBoxHook({}); }

    template <typename T>
    static T *child(TSiteForm &f, const char *name)
    {
        // qobject_cast gives null when the named control is not of type T.
        return qobject_cast<T *>(f.control(QLatin1String(name)));
    }
};

TEST_F(SiteManagerOptions, FieldsFollowTheSelectedSiteAndSurviveClosing)
{
    {
        TSiteForm f(path);
        TSiteNode *root = f.tree()->firstNode();
        TSiteNode *plain = f.AddSiteEntry(root, false, QStringLiteral("plain"));
        TSiteNode *secure = f.AddSiteEntry(root, false, QStringLiteral("secure"));
        f.treeView()->closePersistentEditor(f.treeView()->currentIndex());
        f.selectNode(secure);
        auto *mode = child<QComboBox>(f, "SiteTlsMode");
        auto *port = child<QLineEdit>(f, "SitePort");
        EXPECT_EQ(port->text(), QStringLiteral("21"));
        // Implicit TLS moves the port from the default 21 to 990, in both the field and the site's
        // record.
        mode->setCurrentIndex(int(TlsMode::Implicit));
        EXPECT_EQ(port->text(), QStringLiteral("990"));
        EXPECT_EQ(secure->record->Port, QStringLiteral("990"));
        child<QComboBox>(f, "SiteCharset")->setCurrentIndex(int(NameCharset::Gbk));
        child<QCheckBox>(f, "SitePassiveRule")->setChecked(false);
        EXPECT_EQ(secure->options, options(TlsMode::Implicit, NameCharset::Gbk, false));
        // The connect request reflects the selected site's current options.
        EXPECT_EQ(f.connectRequest().options, secure->options);

        // Another site shows its own options; the first keeps its own.
        f.selectNode(plain);
        EXPECT_EQ(mode->currentIndex(), int(TlsMode::Off));
        EXPECT_TRUE(child<QCheckBox>(f, "SitePassiveRule")->isChecked());
        EXPECT_TRUE(f.connectRequest().options.isDefault());
        EXPECT_TRUE(plain->options.isDefault());
        f.selectNode(secure);
        EXPECT_EQ(mode->currentIndex(), int(TlsMode::Implicit));
        // Closing writes both the book and the options file.
        f.reject(); // closing saves
    }
    EXPECT_TRUE(QFile::exists(siteOptionsPathFor(path)));
    TSiteForm again(path);
    TSiteNode *secure = nullptr;
    for (TSiteNode *n : again.tree()->nodes())
        if (n->text == QLatin1String("secure"))
            secure = n;
    ASSERT_TRUE(secure);
    again.selectNode(secure);
    EXPECT_EQ(child<QComboBox>(again, "SiteTlsMode")->currentIndex(), int(TlsMode::Implicit));
    EXPECT_EQ(child<QComboBox>(again, "SiteCharset")->currentIndex(), int(NameCharset::Gbk));
    EXPECT_FALSE(child<QCheckBox>(again, "SitePassiveRule")->isChecked());
    // The port 990 was stored in the record, so the request carries it after reopening.
    EXPECT_EQ(again.connectRequest().port, 990);
    // A clean save and reload shows no message box.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

// A site whose encryption is not known is never used in plain silently:
// connecting asks, "no" stays in the window, "yes" connects in plain and is
// kept.
TEST_F(SiteManagerOptions, UnknownEncryptionIsAskedBeforeConnecting)
{
    {
        TSiteForm f(path);
        TSiteNode *site = f.AddSiteEntry(f.tree()->firstNode(), false, QStringLiteral("bank"));
        f.treeView()->closePersistentEditor(f.treeView()->currentIndex());
        site->record->ServerName = QStringLiteral("127.0.0.1");
        // Anonymous logon with a server lets the site connect without a password.
        site->record->AnonymityLogon = true;
        f.reject();
    }
    // With the options file removed, the book is opened as if restored without it.
    ASSERT_TRUE(QFile::remove(siteOptionsPathFor(path))); // lost: the book restored alone
    TSiteForm f(path);
    TSiteNode *site = nullptr;
    for (TSiteNode *n : f.tree()->nodes())
        if (n->text == QLatin1String("bank"))
            site = n;
    ASSERT_TRUE(site);
    f.selectNode(site);
    auto *mode = child<QComboBox>(f, "SiteTlsMode");
    // Unknown is shown through an extra combo item at UnknownTlsItem.
    EXPECT_EQ(mode->currentIndex(), TSiteForm::UnknownTlsItem);
    EXPECT_EQ(mode->currentText(), QStringLiteral("未知（连接时询问）"));
    // While unknown, the request uses explicit TLS rather than plain.
    EXPECT_EQ(f.connectRequest().options.tls, TlsMode::Explicit) << "unknown fails closed";
    const QString question = QStringLiteral("   站点“bank”的加密设置无法读取（SiteOptions.json 缺失或损坏），不知道它是否要求 TLS。\n"
                                            "   是否以不加密的方式连接？用户名和密码将以明文发送。\n"
                                            "   选择“否”则不连接，可先在“加密”中选择 TLS 方式。");
    QList<int> results;
    QObject::connect(&f, &QDialog::finished, [&](int r) { results.append(r); });

    bool answerPlain = false;
    // Answers "yes" only to confirmation boxes, and only after answerPlain is set.
    ui::SetMessageBoxHook([&](ui::MessageKind kind, const QString &text) {
        boxes.append(text);
        return kind == ui::MessageKind::Confirmation && answerPlain;
    });
    // The first attempt is declined: one question, the dialog stays open, and the site stays
    // unknown.
    f.button(QStringLiteral("ConnectSite"))->click();
    EXPECT_EQ(boxes, QStringList{question});
    EXPECT_TRUE(results.isEmpty()) << "not connected";
    EXPECT_FALSE(site->tlsKnown);

    answerPlain = true;
    // The menu action asks the same question. Agreeing accepts the dialog, marks the site known,
    // and sets the mode to Off.
    f.action(QStringLiteral("mmiConnectSite"))->trigger();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(results, QList<int>{QDialog::Accepted});
    EXPECT_TRUE(site->tlsKnown);
    EXPECT_EQ(mode->currentIndex(), int(TlsMode::Off));
    EXPECT_EQ(f.connectRequest().options.tls, TlsMode::Off);

    // Kept: the next start asks no more.
    TSiteForm again(path);
    for (TSiteNode *n : again.tree()->nodes()) {
        if (n->text == QLatin1String("bank")) {
            EXPECT_TRUE(n->tlsKnown);
        }
    }
}

TEST_F(SiteManagerOptions, DamagedOptionsFileIsReportedOnce)
{
    // An options file that is not JSON.
    ASSERT_TRUE(writeFile(siteOptionsPathFor(path), "{ not json"));
    TSiteForm f(path);
    ASSERT_EQ(boxes.size(), 1);
    // The single message mentions default settings and the path where the damaged file was kept.
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("默认设置")));
    EXPECT_EQ(f.optionsLoadResult().status, SiteOptionsLoad::Refused);
    EXPECT_TRUE(boxes[0].contains(f.optionsLoadResult().keptAs));
}

TEST_F(SiteManagerOptions, TextsInBothLanguages)
{
    TSiteForm f(path);
    EXPECT_EQ(child<QWidget>(f, "SiteTlsModeLabel")->property("text").toString(), QStringLiteral("加密："));
    EXPECT_EQ(child<QComboBox>(f, "SiteTlsMode")->itemText(1), QStringLiteral("显式 TLS"));
    EXPECT_EQ(child<QCheckBox>(f, "SitePassiveRule")->text(), QStringLiteral("被动模式使用服务器地址"));
    // Both combo boxes carry tool tips. The charset tip's traditional text is checked below.
    EXPECT_FALSE(child<QComboBox>(f, "SiteTlsMode")->toolTip().isEmpty());
    ui::SetUseSimplified(false);
    f.SetTexts();
    EXPECT_EQ(child<QComboBox>(f, "SiteTlsMode")->itemText(2), QStringLiteral("隱式 TLS"));
    EXPECT_EQ(child<QComboBox>(f, "SiteCharset")->itemText(0), QStringLiteral("自動"));
    EXPECT_EQ(child<QCheckBox>(f, "SitePassiveRule")->text(), QStringLiteral("被動模式使用服務器地址"));
    EXPECT_TRUE(child<QComboBox>(f, "SiteCharset")->toolTip().contains(QStringLiteral("編碼")));
    ui::SetUseSimplified(true);
}

} // namespace
