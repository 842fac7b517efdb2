/*
 * Reads and writes INI-style profiles: "[section]" headers and name=value lines, with names
 * compared without case and text converted by fromGbk and toGbk. Each read takes the bytes afresh,
 * from the file up to MaxReadBytes or from fromText's copy, parses them with parseLine, and scans
 * with forEachKey; nothing is cached between calls. Each write loads the whole file into an
 * EditableFile, changes single lines while every other line and its line break stay byte for byte,
 * and saves through QSaveFile. A profile made by fromText refuses all writes.
 */
#include "platform/ProfileFile.h"

#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <climits>

namespace platform {
namespace {

// Other covers blank lines, ';' comments and lines without a usable '='. parsedLines keeps only
// Section and Key lines.
struct ParsedLine
{
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    QString name;
    QString value;
};

ParsedLine parseLine(const QString &line)
{
    ParsedLine p;
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return p;
    // A header missing its ']' still counts as a section named by the rest of the line: "[ftp" is
    // the section "ftp".
    if (t.startsWith(QLatin1Char('['))) {
        qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = t.size();
        p.kind = ParsedLine::Section;
        p.name = t.mid(1, close - 1).trimmed();
        return p;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // No '=' at all, or '=' in the first place ("=x"), leaves the line as Other.
    if (eq <= 0)
        return p;
    p.name = t.left(eq).trimmed();
    if (p.name.isEmpty())
        return p;
    p.kind = ParsedLine::Key;
    p.value = t.mid(eq + 1).trimmed();
    // key="value" reads as value, as the system's profile service does.
    if (p.value.size() >= 2 && p.value.front() == p.value.back()
        && (p.value.front() == QLatin1Char('"') || p.value.front() == QLatin1Char('\'')))
        p.value = p.value.mid(1, p.value.size() - 2);
    return p;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A limit of 0 or less reads everything. A missing or unreadable file gives empty bytes, which
// readers treat as an empty profile.
QByteArray readBytes(const QString &fileName, qint64 limit)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    if (limit <= 0)
        return f.readAll();
    // read() sets the whole limit aside first: ask for no more than the file holds.
    const qint64 size = f.size();
    // When the reported size is 0, the whole limit is asked for.
    return f.read(size > 0 ? qMin(size, limit) : limit);
}

// The parsed lines of a profile's bytes (reads only).
QList<ParsedLine> parsedLines(const QByteArray &bytes)
{
    QList<ParsedLine> out;
    if (bytes.isEmpty())
        return out;
    // Lines are split on LF only; a CR left before it is removed by parseLine's trimmed().
    const QString text = fromGbk(bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ParsedLine p = parseLine(line.toString());
        if (p.kind != ParsedLine::Other)
            out.append(std::move(p));
    }
    return out;
}

// Calls fn(line) for each key line of every occurrence of the section.
template<typename Fn>
void forEachKey(const QList<ParsedLine> &lines, const QString &section, Fn fn)
{
    // `inside` follows the latest header, so the keys of a repeated section are visited in file
    // order and keys before the first header belong to no section. fn returning false ends the
    // whole scan.
    bool inside = false;
    for (const ParsedLine &p : lines) {
        if (p.kind == ParsedLine::Section)
            inside = sameName(p.name, section);
        else if (inside && !fn(p))
            return;
    }
}

// ']' would end the header early, and CR or LF would split it across lines.
bool validSection(const QString &s)
{
    return !s.trimmed().isEmpty() && !s.contains(QLatin1Char(']')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r'));
}

// '=' would split the name, and a leading '[' or ';' would make the line read as a header or a
// comment.
bool validKey(const QString &k)
{
    const QString t = k.trimmed();
    return !t.isEmpty() && !t.contains(QLatin1Char('=')) && !t.contains(QLatin1Char('\n'))
        && !t.contains(QLatin1Char('\r')) && !t.startsWith(QLatin1Char('['))
        && !t.startsWith(QLatin1Char(';'));
}

// The whole file as raw lines, for editing. Lines that are not touched are
// written back byte for byte, whatever they contain.
class EditableFile
{
public:
    // eol_, used for new lines, is CRLF for an empty or missing file or one holding any CRLF,
    // otherwise LF.
    explicit EditableFile(const QString &fileName) : fileName_(fileName)
    {
        const QByteArray bytes = readBytes(fileName, 0);
        eol_ = (bytes.isEmpty() || bytes.contains("\r\n")) ? QByteArray("\r\n") : QByteArray("\n");
        if (bytes.isEmpty())
            return;
        raw_ = bytes.split('\n');
        if (raw_.back().isEmpty())
            raw_.removeLast();
        // Example: "a\r\nb" splits into "a\r" and "b" with breaks "\n" and "". The loop below
        // moves the CR, giving "a" with "\r\n", while "b" keeps an empty break that save() turns
        // into eol_.
        ends_.fill(QByteArray("\n"), raw_.size());
        if (!bytes.endsWith('\n'))
            ends_.back().clear();
        for (qsizetype i = 0; i < raw_.size(); ++i) {
            // A CR belongs to the line break only when an LF follows it: a last
            // line that ends in a lone CR keeps it, and gets a whole line break
            // when something is written after it.
            if (raw_[i].endsWith('\r') && !ends_[i].isEmpty()) {
                raw_[i].chop(1);
                ends_[i].prepend('\r');
            }
            parsed_.append(parseLine(fromGbk(raw_[i])));
        }
    }

    qsizetype size() const { return raw_.size(); }
    const ParsedLine &at(qsizetype i) const { return parsed_.at(i); }

    // The first header at or after `from` whose name matches without case, or -1 if there is none.
    qsizetype findSection(const QString &section, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < parsed_.size(); ++i)
            if (parsed_[i].kind == ParsedLine::Section && sameName(parsed_[i].name, section))
                return i;
        return -1;
    }

    // One past the last line of the section that starts at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < parsed_.size() && parsed_[i].kind != ParsedLine::Section)
            ++i;
        return i;
    }

    // The line keeps its own recorded break.
    void replace(qsizetype i, const QString &line)
    {
        raw_[i] = toGbk(line);
        parsed_[i] = parseLine(line);
    }

    // A new line gets eol_ as its break.
    void insert(qsizetype i, const QString &line)
    {
        raw_.insert(i, toGbk(line));
        ends_.insert(i, eol_);
        parsed_.insert(i, parseLine(line));
    }

    void remove(qsizetype i)
    {
        raw_.removeAt(i);
        ends_.removeAt(i);
        parsed_.removeAt(i);
    }

    bool isBlank(qsizetype i) const { return raw_[i].trimmed().isEmpty(); }

    // A line without a break gets eol_, so the saved file always ends with one. mkpath makes
    // missing parent folders. QSaveFile writes a temporary file and commit() puts it in place,
    // writing directly where a temporary file cannot be used.
    bool save() const
    {
        QByteArray out;
        for (qsizetype i = 0; i < raw_.size(); ++i) {
            out += raw_[i];
            out += ends_[i].isEmpty() ? eol_ : ends_[i];
        }
        const QString dir = QFileInfo(fileName_).absolutePath();
        if (!QDir().mkpath(dir))
            return false;
        // A new file is the owner's alone: settings may hold passwords.
        const bool created = !QFileInfo::exists(fileName_);
        QSaveFile f(fileName_);
        f.setDirectWriteFallback(true);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Only a file that did not exist is restricted here; an existing file's permissions are
        // not set by this code.
        if (created)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(out) != out.size()) {
            f.cancelWriting();
            return false;
        }
        return f.commit();
    }

private:
    QString fileName_;
    QByteArray eol_;
    QList<QByteArray> raw_;
    QList<QByteArray> ends_; // each line's own line break, kept as found
    QList<ParsedLine> parsed_;
};

} // namespace

ProfileFile::ProfileFile(QString fileName) : fileName_(std::move(fileName)) {}

// Keeps at most MaxReadBytes, the same cap contents() puts on a file, and marks the profile
// in-memory so that writers return false.
ProfileFile ProfileFile::fromText(const QByteArray &text)
{
    ProfileFile profile{QString()};
    profile.inMemory_ = true;
    profile.text_ = text.left(MaxReadBytes);
    return profile;
}

QByteArray ProfileFile::contents() const
{
    return inMemory_ ? text_ : readBytes(fileName_, MaxReadBytes);
}

// Examples: " -$10" is -16, "0x1F" is 31, and "12abc" fails. A second sign after the first or
// after the prefix ("--5", "$-1") is refused, because toLongLong would accept it.
bool ProfileFile::parseInteger(const QString &text, int *value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        t.remove(0, 1);
        base = 16;
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        t.remove(0, 2);
        base = 16;
    }
    if (t.isEmpty() || t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong s = negative ? -v : v;
    // Only unsigned hexadecimal wraps. "-$FFFFFFFF" is -4294967295, which falls to the range check
    // and fails.
    if (base == 16 && !negative && v > INT_MAX && v <= qlonglong(UINT_MAX)) {
        // $FFFFFFFF is -1, as a 32-bit integer written in hexadecimal.
        *value = int(quint32(v));
        return true;
    }
    if (s < INT_MIN || s > INT_MAX)
        return false;
    *value = int(s);
    return true;
}

// The first matching key in any occurrence of the section wins, and an empty value still counts as
// found. A found value is cut to MaxValueLength, but defaultValue is returned uncut.
QString ProfileFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QString found;
    bool hit = false;
    forEachKey(parsedLines(contents()), section, [&](const ParsedLine &p) {
        if (!sameName(p.name, key))
            return true;
        found = p.value;
        hit = true;
        return false;
    });
    if (!hit)
        return defaultValue;
    return found.left(MaxValueLength);
}

// A missing key reads as an empty string, which parseInteger refuses, so the default comes back;
// the same happens for any text that is not a number.
int ProfileFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    int v = 0;
    return parseInteger(ReadString(section, key, QString()), &v) ? v : defaultValue;
}

// Any nonzero integer reads as true.
bool ProfileFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    if (inMemory_)
        return false;
    if (!validSection(section) || !validKey(key))
        return false;
    // CR and LF become spaces so that the value stays on one line.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    EditableFile file(fileName_);
    const qsizetype header = file.findSection(section);
    if (header < 0) {
        // A new section goes at the end, after a blank line unless the file already ends with one.
        if (file.size() > 0 && !file.isBlank(file.size() - 1))
            file.insert(file.size(), QString());
        file.insert(file.size(), QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        file.insert(file.size(), key.trimmed() + QLatin1Char('=') + v);
        return file.save();
    }
    const qsizetype end = file.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const ParsedLine &p = file.at(i);
        // Only the first occurrence of the section is searched. The rewritten line keeps the name
        // as spelled in the file, whatever the case of `key`.
        if (p.kind == ParsedLine::Key && sameName(p.name, key)) {
            file.replace(i, p.name + QLatin1Char('=') + v);
            return file.save();
        }
    }
    // A new key goes after the section's last non-blank line, so blank lines before the next
    // header stay below it.
    qsizetype at = end;
    while (at > header + 1 && file.isBlank(at - 1))
        --at;
    file.insert(at, key.trimmed() + QLatin1Char('=') + v);
    return file.save();
}

bool ProfileFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool ProfileFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Removes the key from every occurrence of the section, scanning each from its end so that
// removals do not shift lines still to be visited. An unchanged file is not rewritten and counts
// as success.
bool ProfileFile::DeleteKey(const QString &section, const QString &key)
{
    if (inMemory_)
        return false;
    EditableFile file(fileName_);
    bool changed = false;
    for (qsizetype header = file.findSection(section); header >= 0;
         header = file.findSection(section, header + 1)) {
        for (qsizetype i = file.sectionEnd(header) - 1; i > header; --i) {
            const ParsedLine &p = file.at(i);
            if (p.kind == ParsedLine::Key && sameName(p.name, key)) {
                file.remove(i);
                changed = true;
            }
        }
    }
    return changed ? file.save() : true;
}

bool ProfileFile::EraseSection(const QString &section)
{
    if (inMemory_)
        return false;
    EditableFile file(fileName_);
    bool changed = false;
    // The next search starts at `header` again, because the removal moved the following lines into
    // that place. Everything from the header up to the next header goes, comments and blank lines
    // included.
    for (qsizetype header = file.findSection(section); header >= 0; header = file.findSection(section, header)) {
        const qsizetype end = file.sectionEnd(header);
        for (qsizetype i = end - 1; i >= header; --i)
            file.remove(i);
        changed = true;
    }
    return changed ? file.save() : true;
}

// Names come in file order. A name repeated in another case appears once, spelled as it was first
// met.
QStringList ProfileFile::ReadSection(const QString &section) const
{
    QStringList keys;
    forEachKey(parsedLines(contents()), section, [&](const ParsedLine &p) {
        if (p.kind == ParsedLine::Key && !keys.contains(p.name, Qt::CaseInsensitive))
            keys.append(p.name);
        return true;
    });
    return keys;
}

// Any occurrence counts, even a header with no keys under it.
bool ProfileFile::SectionExists(const QString &section) const
{
    for (const ParsedLine &p : parsedLines(contents()))
        if (p.kind == ParsedLine::Section && sameName(p.name, section))
            return true;
    return false;
}

bool ProfileFile::ValueExists(const QString &section, const QString &key) const
{
    bool hit = false;
    // The scan stops at the first match, so `hit` is true only when a matching key was found.
    forEachKey(parsedLines(contents()), section, [&](const ParsedLine &p) {
        hit = sameName(p.name, key);
        return !hit;
    });
    return hit;
}

} // namespace platform
