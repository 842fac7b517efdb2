#pragma once
// Shared by the translation units of TMFtp only.

#include <QByteArray>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFtpEngine)

// A reply handler together with its name, for the hand-over trace
// (QT_LOGGING_RULES="bw.engine.debug=true").
#define FTP_HANDLER(fn) ReplyHandler{&TMFtp::fn, #fn}

namespace ftp {

constexpr int MillisecondsPerSecond = 1000;

// The code of a final reply line: "226 Transfer complete." -> 226, "200"
// -> 200. 0 for a line that is no reply: anything but three digits followed
// by a blank or the end ("2ZZ Fine", "7000 Odd", "Welcome"). Such a line
// counts as a failure wherever a reply is judged.
inline int ReplyCode(const QByteArray &reply)
{
    const auto digit = [&](qsizetype i) { return reply.size() > i && reply.at(i) >= '0' && reply.at(i) <= '9'; };
    if (!digit(0) || !digit(1) || !digit(2) || (reply.size() > 3 && reply.at(3) != ' '))
        return 0;
    return (reply.at(0) - '0') * 100 + (reply.at(1) - '0') * 10 + (reply.at(2) - '0');
}

inline bool IsPreliminary(const QByteArray &reply) { return ReplyCode(reply) / 100 == 1; }
inline bool IsCompletion(const QByteArray &reply) { return ReplyCode(reply) / 100 == 2; }
inline bool IsIntermediate(const QByteArray &reply) { return ReplyCode(reply) / 100 == 3; }
// "500 Unknown command", "502 Not implemented": the feature is missing.
inline bool IsNotImplemented(const QByteArray &reply) { return ReplyCode(reply) / 10 == 50; }

// The last line of a (possibly multi-line) reply, without its line end.
inline QByteArray FinalReplyLine(const QByteArray &reply)
{
    const QByteArray trimmed = reply.trimmed();
    return trimmed.mid(trimmed.lastIndexOf('\n') + 1).trimmed();
}

} // namespace ftp
