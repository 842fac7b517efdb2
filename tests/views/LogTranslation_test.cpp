/*
 * Checks how TranslateLogLine turns the English text of log lines into simplified or traditional
 * Chinese and what it leaves alone. It also checks ReplaceAndSkip, and which prefix messagePrefix
 * gives each kind of message in each language. runCases runs each row in all three languages:
 * MLChina must give the simplified text, MLChinaGB the traditional one, and MLEnglish the line
 * exactly as given. In most rows the prefix comes out as it went in. Rows whose reply becomes a
 * fixed sentence (530, 421, 550, 125) come out with the traditional reply prefix instead.
 */
#include "views/LogTranslation.h"

#include "../support/PrintQString.h"

#include <gtest/gtest.h>

using namespace views;

namespace {

// One input line with its kind and the two expected translations. The English expectation is the
// input itself.
struct Case
{
    const char *line;
    TMessageKind kind;
    const char *simplified;
    const char *traditional;
};

// The literals hold Chinese characters in UTF-8, so they are read as UTF-8 and not as Latin-1.
QString u(const char *s) { return QString::fromUtf8(s); }

void runCases(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(TranslateLogLine(u(c.line), c.kind, MLChina), u(c.simplified)) << c.line;
        EXPECT_EQ(TranslateLogLine(u(c.line), c.kind, MLChinaGB), u(c.traditional)) << c.line;
        // English leaves every line untouched, prefix included.
        EXPECT_EQ(TranslateLogLine(u(c.line), c.kind, MLEnglish), u(c.line)) << c.line;
    }
}

} // namespace

TEST(ReplaceAndSkip, DropsTheCharacterAfterEachMatch)
{
    // Each match of `old` is replaced and the one character after it is dropped. For "a.b.c", the
    // first "." becomes "-" and drops "b", and the second becomes "-" and drops "c", giving "a--".
    // In "CWD /pub" the space after CWD is dropped, and the replacement brings its own space.
    struct { const char *line, *old, *repl, *out; } cases[] = {
        {"CWD /pub", "CWD", "进入 ", "进入 /pub"},
        {"a.b.c", ".", "-", "a--"},
        {"xx", "x", "y", "y"},              // the second x is the skipped character
        {"abc", "c", "Z", "abZ"},           // match at the end: nothing to skip
        {"abc", "d", "Z", "abc"},
        {"Transfer complete.", "Transfer complete", "传输成功", "传输成功"},
        {"", "x", "y", ""},
    };
    // The failure message is the input line, so a failing row can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(ReplaceAndSkip(u(c.line), u(c.old), u(c.repl)), u(c.out)) << c.line;
}

TEST(TranslateLogLine, Commands)
{
    // Each command keyword is replaced by its words and the arguments follow unchanged. FEAT has
    // no row and stays. "AB", too short to hold a prefix, comes back as it is.
    runCases({
        {"【命令】CWD /pub", mkCommand, "【命令】进入 /pub 目录", "【命令】進入 /pub 目錄"},
        {"【命令】CDUP", mkCommand, "【命令】返回到上一层目录", "【命令】返回到上一層目錄"},
        {"【命令】PASS (want to know) :-P", mkCommand, "【命令】密码(不显示)", "【命令】密碼(不顯示)"},
        {"【命令】ACCT (want to know) :-P", mkCommand, "【命令】账户(不显示)", "【命令】賬戶(不顯示)"},
        {"【命令】RETR LIST.TXT", mkCommand, "【命令】RETR 获取TXT目录文件名列表", "【命令】RETR 獲取TXT目錄文件名列表"},
        {"【命令】PORT 192,168,0,2,4,1", mkCommand, "【命令】数据据口 192,168,0,2,4,1", "【命令】數據端口 192,168,0,2,4,1"},
        {"【命令】LIST", mkCommand, "【命令】获取目录文件名列表", "【命令】獲取目錄文件名列表"},
        {"【命令】RETR a.zip", mkCommand, "【命令】获取 a.zip 文件", "【命令】獲取 a.zip 文件"},
        {"【命令】REST 1024", mkCommand, "【命令】从 1024 标识处重新开始传输", "【命令】從 1024 標識處重新開始傳輸"},
        {"【命令】USER demo", mkCommand, "【命令】用户名 demo", "【命令】用戶名 demo"},
        {"【命令】SITE CHMOD 755 a", mkCommand, "【命令】属性 755 a", "【命令】屬性 755 a"},
        {"【命令】SITE HELP", mkCommand, "【命令】站点参数HELP", "【命令】站點參數HELP"},
        {"【命令】TYPE I", mkCommand, "【命令】传输模式 I", "【命令】傳輸模式 I"},
        {"【命令】PASV", mkCommand, "【命令】被动模式", "【命令】被動模式"},
        {"【命令】RNFR old", mkCommand, "【命令】更改文件 old", "【命令】更改文件 old"},
        {"【命令】RNTO new", mkCommand, "【命令】重命名为 new", "【命令】重命名爲 new"},
        {"【命令】QUIT", mkCommand, "【命令】退出登录并终止连接", "【命令】退出登錄並終止連接"},
        {"【命令】NOOP", mkCommand, "【命令】等待", "【命令】等待"},
        {"【命令】XMKD a", mkCommand, "【命令】X创建 a 目录", "【命令】X創建 a 目錄"},
        {"【命令】FEAT", mkCommand, "【命令】FEAT", "【命令】FEAT"},
        {"AB", mkCommand, "AB", "AB"},
    });
}

TEST(TranslateLogLine, StatusLines)
{
    // Only the English part of a status line is translated. In the localhost row, the Chinese
    // already in the line stays simplified even in the traditional output.
    runCases({
        {"【状态】Disconnected", mkStatus, "【状态】断开连接", "【状态】斷開連接"},
        {"【状态】Login successful", mkStatus, "【状态】登录成功", "【状态】登錄成功"},
        {"【状态】Connected to 127.0.0.1 waiting for welcome message", mkStatus,
         "【状态】连接到 127.0.0.1 等待欢迎消息", "【状态】連接到 127.0.0.1 等待歡迎消息"},
        {"【状态】Connected to localhost(IP: 127.0.0.1) 等待欢迎消息", mkStatus,
         "【状态】连接到 localhost(IP: 127.0.0.1) 等待欢迎消息", "【状态】連接到 localhost(IP: 127.0.0.1) 等待欢迎消息"},
        {"【状态】Retrying...", mkStatus, "【状态】重新连接", "【状态】重新連接"},
        {"【状态】This site can resume broken downloads/uploads", mkStatus, "【状态】此站点支持断点下载/上传",
         "【状态】此站點支持斷點下載/上傳"},
        {"【状态】I am afraid I have nothing to do", mkStatus, "【状态】远程文件和本地文件大小一样,跳过",
         "【状态】遠程文件和本地文件大小一樣,跳過"},
        // The welcome row never applies without "Connected to".
        {"【状态】waiting for welcome message", mkStatus, "【状态】waiting for welcome message",
         "【状态】waiting for welcome message"},
    });
}

TEST(TranslateLogLine, ErrorLines)
{
    // An error without a row, such as "Something else", stays English. In the longer sentences the
    // numbers, host names and quoted reasons keep their place while the words around them change.
    runCases({
        {"【错误】Connection timed out", mkError, "【错误】连接超时", "【错误】連接超時"},
        {"【错误】Connection Refused", mkError, "【错误】连接拒绝", "【错误】連接拒絕"},
        {"【错误】Unexpected internal error in component (WinSock Error Code: 10022)", mkError,
         "【错误】未知错误(错误码: 0022)", "【错误】未知錯誤(錯誤碼: 0022)"},
        {"【错误】Address resolution error", mkError, "【错误】地址解析错误", "【错误】地址解析錯誤"},
        {"【错误】Something else", mkError, "【错误】Something else", "【错误】Something else"},
        {"【错误】The certificate of 127.0.0.1:21 is not trusted (self-signed certificate); the connection is refused",
         mkError, "【错误】127.0.0.1:21 的证书不受信任（self-signed certificate），连接被拒绝",
         "【错误】127.0.0.1:21 的證書不受信任（self-signed certificate），連接被拒絕"},
        {"【错误】WARNING: the certificate of h:990 has changed since you trusted it (trusted SHA-256 AA:BB, now "
         "CC:DD). Someone may be intercepting the connection; it is refused.",
         mkError, "【错误】警告：h:990 的证书与您先前信任的不同（信任的 SHA-256 AA:BB，现在 CC:DD）。可能有人在截取这个连接，连接被拒绝。",
         "【错误】警告：h:990 的證書與您先前信任的不同（信任的 SHA-256 AA:BB，現在 CC:DD）。可能有人在截取這個連接，連接被拒絕。"},
        // Transfers that did not come out whole: the sentence, its numbers,
        // and a fixed error text inside it.
        {"【错误】Transfer incomplete: 300 of 1000 bytes received", mkError, "【错误】传输不完整：收到 300 字节，应为 1000 字节",
         "【错误】傳輸不完整：收到 300 字節，應為 1000 字節"},
        {"【错误】Transfer incomplete: the data connection broke after all 4194304 bytes were sent (Connection reset "
         "by remote side)",
         mkError, "【错误】传输不完整：4194304 字节全部发出后数据连接中断（重设了远程主机,连接断开）",
         "【错误】傳輸不完整：4194304 字節全部發出後數據連接中斷（重設了遠程主機,連接斷開）"},
        {"【错误】Transfer incomplete: the server has 1048576 bytes of the file, the local file has 4194304", mkError,
         "【错误】传输不完整：服务器上的文件有 1048576 字节，本地文件有 4194304 字节",
         "【错误】傳輸不完整：服務器上的文件有 1048576 字節，本地文件有 4194304 字節"},
        {"【错误】Transfer failed: the server sent more than the 700000 bytes left after byte 300000 of 1000000 (it "
         "does not resume where REST asked); the local file is back at its 300000 bytes, and the next attempt "
         "fetches the whole file",
         mkError,
         "【错误】传输失败：服务器发送的数据超过了第 300000 字节之后剩余的 700000 字节（文件共 1000000 字节，服务器没有从 "
         "REST 指定的位置续传）；本地文件已恢复为 300000 字节，下次将下载整个文件",
         "【错误】傳輸失敗：服務器發送的數據超過了第 300000 字節之後剩餘的 700000 字節（文件共 1000000 字節，服務器沒有從 "
         "REST 指定的位置續傳）；本地文件已恢復為 300000 字節，下次將下載整個文件"},
        {"【错误】Unreadable PASV reply: 227 =127,0,0,1,300,1", mkError, "【错误】无法读懂的 PASV 回复：227 =127,0,0,1,300,1",
         "【错误】無法讀懂的 PASV 回複：227 =127,0,0,1,300,1"},
        {"【错误】Cannot open local file /tmp/a: it is a symbolic link, which is not followed", mkError,
         "【错误】无法打开本地文件 /tmp/a：it is a symbolic link, which is not followed",
         "【错误】無法打開本地文件 /tmp/a：it is a symbolic link, which is not followed"},
    });
}

TEST(TranslateLogLine, Replies)
{
    // A reply with a fixed sentence gets that sentence after its code, then a full-width colon and
    // the server's own words when there are any; "530" alone gets no colon. Codes without a row
    // (220, 331) stay, and a reply with no prefix is still translated.
    runCases({
        {"【回复】226 Transfer complete.", mkReply, "【回复】226 传输成功", "【回复】226 傳輸成功"},
        {"【回复】150 Opening BINARY mode data connection for a.zip (10 bytes).", mkReply,
         "【回复】150 打开 BINARY 模式数据连接 a.zip (10 bytes).", "【回复】150 打開 BINARY 模式數據連接 a.zip (10 bytes)."},
        // A reply replaced by a fixed sentence keeps the server's own words
        // after it.
        {"【回复】530 Login incorrect.", mkReply, "【回复】530 登录不成功：Login incorrect.",
         "【回複】530 登錄不成功：Login incorrect."},
        {"【回复】530", mkReply, "【回复】530 登录不成功", "【回複】530 登錄不成功"},
        {"【回复】421 ", mkReply, "【回复】421 不能提供服务,关闭控制连接", "【回複】421 不能提供服務,關閉控制連接"},
        {"【回复】220 Service ready", mkReply, "【回复】220 Service ready", "【回复】220 Service ready"},
        {"226 Transfer complete.", mkReply, "226 传输成功", "226 傳輸成功"},
        {"【回复】230 Login successful.", mkReply, "【回复】230 用户登录成功", "【回复】230 用戶登錄成功"},
        {"【回复】227 Entering Passive Mode (127,0,0,1,4,1).", mkReply, "【回复】227 进入被动模式(127,0,0,1,4,1).",
         "【回复】227 進入被動模式(127,0,0,1,4,1)."},
        {"【回复】257 \"/\" is the current directory.", mkReply, "【回复】257 \"/\" is the current 目录",
         "【回复】257 \"/\" is the current 目錄"},
        {"【回复】331 Username ok, send password.", mkReply, "【回复】331 Username ok, send password.",
         "【回复】331 Username ok, send password."},
        {"【回复】200 Type set to: Binary.", mkReply, "【回复】200 传输模式为  Binary.", "【回复】200 傳輸模式爲  Binary."},
        {"【回复】350 Restarting at 100. Send STORE or RETRIEVE to initiate transfer", mkReply,
         "【回复】350 开始位置在 100 标识处传输 ", "【回复】350 開始位置在 100 標識處傳輸 "},
        {"【回复】550 No such file or directory.", mkReply, "【回复】550 未执行请求的操作：No such file or directory.",
         "【回複】550 未執行請求的操作：No such file or directory."},
        {"【回复】550 /a.txt: Permission denied", mkReply, "【回复】550 未执行请求的操作：/a.txt: Permission denied",
         "【回複】550 未執行請求的操作：/a.txt: Permission denied"},
        {"【回复】125 Data connection already open.", mkReply,
         "【回复】125 数据连接已打开,开始传输：Data connection already open.",
         "【回複】125 數據連接已打開,開始傳輸：Data connection already open."},
        // Three blanks or letters where the code belongs count as a continuation.
        {"【回复】    Transfer complete", mkReply, "【回复】    传输成功", "【回复】    傳輸成功"},
        {"【回复】abc Transfer complete", mkReply, "【回复】abc 传输成功", "【回复】abc 傳輸成功"},
        {"【回复】", mkReply, "【回复】", "【回复】"},
    });
}

// The engine's notes on how the session is made: values stay, the words
// around them are translated; a line that only looks like a note stays.
TEST(TranslateLogLine, EngineNotes)
{
    // The status line that says Connection Refused with a capital R gets its reason translated,
    // while the one with a lower-case r keeps it, so the match is case-sensitive. "Using" with
    // nothing after it stays as it is.
    runCases({
        {"【状态】Server features: MLST SIZE UTF8", mkStatus, "【状态】服务器功能：MLST SIZE UTF8",
         "【状态】服務器功能：MLST SIZE UTF8"},
        {"【状态】Server features: none", mkStatus, "【状态】服务器功能：无", "【状态】服務器功能：無"},
        {"【状态】Using MLSD, UTF-8 names, SIZE, REST STREAM", mkStatus,
         "【状态】使用：MLSD, UTF-8 文件名, SIZE, REST STREAM", "【状态】使用：MLSD, UTF-8 文件名, SIZE, REST STREAM"},
        {"【状态】Using LIST, names as listed", mkStatus, "【状态】使用：LIST, 文件名按列表判断",
         "【状态】使用：LIST, 文件名按列表判斷"},
        {"【状态】MLSD refused: listing with LIST for the rest of the session", mkStatus,
         "【状态】服务器拒绝 MLSD：本次连接改用 LIST 获取目录列表", "【状态】服務器拒絕 MLSD：本次連接改用 LIST 獲取目錄列表"},
        {"【状态】The server refused OPTS UTF8 ON (501 No): names are sent in GBK", mkStatus,
         "【状态】服务器拒绝 OPTS UTF8 ON（501 No）：文件名以 GBK 发送", "【状态】服務器拒絕 OPTS UTF8 ON（501 No）：文件名以 GBK 發送"},
        {"【状态】The server named 10.0.0.5 for the data connection: connecting to 127.0.0.1 instead", mkStatus,
         "【状态】服务器为数据连接指定了 10.0.0.5：改为连接 127.0.0.1", "【状态】服務器為數據連接指定了 10.0.0.5：改為連接 127.0.0.1"},
        {"【状态】Connecting to [::1]:21 failed (Connection refused): trying 127.0.0.1:21", mkStatus,
         "【状态】连接 [::1]:21 失败（Connection refused）：尝试 127.0.0.1:21",
         "【状态】連接 [::1]:21 失敗（Connection refused）：嘗試 127.0.0.1:21"},
        {"【状态】TLSv1.3, TLS_AES_256_GCM_SHA384; certificate CN=localhost, SHA-256 AB:CD", mkStatus,
         "【状态】TLSv1.3 加密，TLS_AES_256_GCM_SHA384；证书 CN=localhost，SHA-256 AB:CD",
         "【状态】TLSv1.3 加密，TLS_AES_256_GCM_SHA384；證書 CN=localhost，SHA-256 AB:CD"},
        {"【状态】Listing: 2 entries left out, their names are paths or cannot be sent back as listed: a/b, ..",
         mkStatus, "【状态】目录列表：略去 2 项，它们的名称是路径或无法按列出的样子发回服务器：a/b, ..",
         "【状态】目錄列表：略去 2 項，它們的名稱是路徑或無法按列出的樣子發回服務器：a/b, .."},
        {"【状态】The local file /d/a.bin has other hard links: it is not appended to, the whole file is fetched "
         "and takes its name",
         mkStatus, "【状态】本地文件 /d/a.bin 还有其他硬链接：不在其后续传，改为下载整个文件并只替换这个名称",
         "【状态】本地文件 /d/a.bin 還有其他硬鏈接：不在其後續傳，改為下載整個文件並只替換這個名稱"},
        {"【状态】Connecting to [::1]:21 failed (Connection Refused): trying 127.0.0.1:21", mkStatus,
         "【状态】连接 [::1]:21 失败（连接拒绝）：尝试 127.0.0.1:21", "【状态】連接 [::1]:21 失敗（連接拒絕）：嘗試 127.0.0.1:21"},
        // A value holding "%1" is not taken for a place of the sentence.
        {"【状态】Server features: %2 %1", mkStatus, "【状态】服务器功能：%2 %1", "【状态】服務器功能：%2 %1"},
        {"【状态】Using", mkStatus, "【状态】Using", "【状态】Using"},
    });
}

TEST(MessagePrefix, ByKindAndLanguage)
{
    // The Chinese prefixes are bracketed words, with the reply prefix written differently in each
    // script.
    EXPECT_EQ(messagePrefix(mkReply, MLChina), u("【回复】"));
    EXPECT_EQ(messagePrefix(mkReply, MLChinaGB), u("【回複】"));
    // Every English prefix is padded to 12 characters, and a reply's prefix is 12 blanks, so the
    // text after any prefix starts in the same column.
    EXPECT_EQ(messagePrefix(mkReply, MLEnglish), QString(12, QLatin1Char(' ')));
    EXPECT_EQ(messagePrefix(mkStatus, MLChinaGB), u("【狀態】"));
    EXPECT_EQ(messagePrefix(mkError, MLChinaGB), u("【錯誤】"));
    EXPECT_EQ(messagePrefix(mkCommand, MLChinaGB), u("【命令】"));
    EXPECT_EQ(messagePrefix(mkCommand, MLEnglish), u("COMMAND:>   "));
    EXPECT_EQ(messagePrefix(mkStatus, MLEnglish), u("STATUS:>    "));
    EXPECT_EQ(messagePrefix(mkError, MLEnglish), u("ERROR:>     "));
    EXPECT_EQ(messagePrefix(mkCommand, MLEnglish).size(), 12);
    EXPECT_EQ(messagePrefix(mkError, MLEnglish).size(), 12);
}
