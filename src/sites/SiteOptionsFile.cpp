/*
 * Keeps each site's encryption mode, file name charset and passive address rule in a JSON file
 * beside the site book, matched to sites by the path of node texts from the root. Writing lists
 * only sites whose options differ from the defaults or whose encryption is not known. Reading
 * first resets every node, then refuses the whole file on a parse error, wrong shape or unknown
 * format number, and otherwise applies each entry to the next site with that path, counting values
 * it cannot read. Loading a missing or refused file marks every site's encryption as not known,
 * and a refused file is set aside.
 */
#include "sites/SiteOptionsFile.h"

#include "sites/SiteBook.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace sites {

namespace {

// 16 * 1024 * 1024 = 16,777,216 bytes; a larger file is refused without being read.
constexpr qint64 MaxOptionsBytes = 16 * 1024 * 1024;

const QString PathKey = QStringLiteral("path");
const QString TlsKey = QStringLiteral("tls");
const QString CharsetKey = QStringLiteral("charset");
const QString PassiveKey = QStringLiteral("passiveAddressRule");
const QString UnknownTls = QStringLiteral("unknown");

// Resets every node's options to the defaults; groups are always marked known, and sites take
// `known`.
void setEveryTls(TSiteTree &tree, bool known)
{
    for (TSiteNode *node : tree.nodes()) {
        node->options = SiteOptions{};
        node->tlsKnown = known || !node->isSite();
    }
}

// Example: with a space as separator, {"a b","c"} and {"a","b c"} would share a key; the null
// character keeps them apart.
QString joinedKey(const QStringList &path)
{
    // A separator no node text can hold.
    return path.join(QChar(0));
}

} // namespace

QString siteOptionsPathFor(const QString &bookPath)
{
    return QFileInfo(bookPath).absolutePath() + QLatin1Char('/') + QLatin1String(SiteOptionsFileName);
}

// Walks up from the node and prepends each stored text, so the root comes first and the node
// itself last.
QStringList sitePath(const TSiteNode *node)
{
    QStringList path;
    for (const TSiteNode *n = node; n; n = n->parent())
        path.prepend(StoredNodeText(n->text));
    return path;
}

QByteArray WriteSiteOptionsBytes(const TSiteTree &tree)
{
    QJsonArray entries;
    for (const TSiteNode *node : tree.nodes()) {
        // A site is written when its options are not the defaults or its encryption is not known,
        // so the unknown state survives a save.
        if (!node->isSite() || (node->options.isDefault() && node->tlsKnown))
            continue;
        QJsonObject entry;
        entry.insert(PathKey, QJsonArray::fromStringList(sitePath(node)));
        entry.insert(TlsKey, node->tlsKnown ? tlsModeName(node->options.tls) : UnknownTls);
        entry.insert(CharsetKey, charsetName(node->options.charset));
        entry.insert(PassiveKey, node->options.passiveAddressRule);
        entries.append(entry);
    }
    QJsonObject top;
    top.insert(QStringLiteral("format"), SiteOptionsFormat);
    top.insert(QStringLiteral("sites"), entries);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

SiteOptionsLoad ReadSiteOptionsBytes(const QByteArray &bytes, TSiteTree &tree)
{
    SiteOptionsLoad result;
    // Sites with no entry in the file end up with default options and encryption marked known.
    setEveryTls(tree, true);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject top = doc.object();
    const QJsonValue format = top.value(QStringLiteral("format"));
    const QJsonValue sitesValue = top.value(QStringLiteral("sites"));
    QString refusal;
    if (parseError.error != QJsonParseError::NoError)
        refusal = QStringLiteral("%1 (at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
    else if (!doc.isObject() || !sitesValue.isArray())
        refusal = QStringLiteral("not a site options file");
    else if (format.toInt(-1) != SiteOptionsFormat)
        refusal = QStringLiteral("format %1 is not known").arg(format.toVariant().toString());
    if (!refusal.isEmpty()) {
        result.status = SiteOptionsLoad::Refused;
        result.message = refusal;
        // After a refusal no site's encryption is known.
        setEveryTls(tree, false);
        return result;
    }

    // Sites with the same path take the entries with that path in order.
    QHash<QString, QList<TSiteNode *>> byPath;
    for (TSiteNode *node : tree.nodes())
        if (node->isSite())
            byPath[joinedKey(sitePath(node))].append(node);

    for (const QJsonValue &value : sitesValue.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonArray pathArray = entry.value(PathKey).toArray();
        QStringList path;
        bool pathOk = !pathArray.isEmpty();
        for (const QJsonValue &part : pathArray) {
            pathOk = pathOk && part.isString();
            path.append(part.toString());
        }
        // An entry must be an object whose path is a non-empty array of strings; otherwise it is
        // counted as skipped.
        if (!value.isObject() || !pathOk) {
            ++result.skippedValues;
            continue;
        }
        QList<TSiteNode *> &nodes = byPath[joinedKey(path)];
        if (nodes.isEmpty())
            continue; // a site that is gone; it is dropped at the next save
        // Example: two sites share one path; the first entry goes to the first of them in nodes()
        // order, the second entry to the second, and a third is ignored.
        TSiteNode *node = nodes.takeFirst();

        SiteOptions options;
        bool tlsKnown = true;
        // A missing tls key leaves the default mode marked known; "unknown" or an unreadable mode
        // name leaves the site not known.
        if (entry.contains(TlsKey) && entry.value(TlsKey).toString() == UnknownTls) {
            tlsKnown = false;
        } else if (entry.contains(TlsKey) && !tlsModeFromName(entry.value(TlsKey).toString(), &options.tls)) {
            ++result.skippedValues;
            tlsKnown = false; // not read as plain
        }
        if (entry.contains(CharsetKey) && !charsetFromName(entry.value(CharsetKey).toString(), &options.charset))
            ++result.skippedValues;
        if (entry.contains(PassiveKey)) {
            if (entry.value(PassiveKey).isBool())
                options.passiveAddressRule = entry.value(PassiveKey).toBool();
            else
                ++result.skippedValues;
        }
        node->options = options;
        node->tlsKnown = tlsKnown;
    }
    result.status = SiteOptionsLoad::Loaded;
    if (result.skippedValues > 0)
        result.message = QStringLiteral("%1 values were not understood; those options keep their defaults")
                             .arg(result.skippedValues);
    return result;
}

SiteOptionsLoad LoadSiteOptions(TSiteTree &tree, const QString &path)
{
    SiteOptionsLoad result;
    QFile f(path);
    if (!f.exists()) {
        // Every save writes the file: without it (a book restored or copied
        // alone, or one from before this file) nothing says which sites
        // asked for TLS.
        setEveryTls(tree, false);
        return result;
    }
    setEveryTls(tree, true);
    QByteArray bytes;
    QString failure;
    if (!f.open(QIODevice::ReadOnly))
        failure = f.errorString();
    else if (f.size() > MaxOptionsBytes)
        failure = QStringLiteral("file too large");
    else
        bytes = f.readAll();
    f.close();
    if (failure.isEmpty())
        result = ReadSiteOptionsBytes(bytes, tree);
    else
        result = {SiteOptionsLoad::Refused, failure, {}, 0};
    // A refused file is set aside through KeepDamagedFile and its new name is reported in keptAs.
    if (result.status == SiteOptionsLoad::Refused) {
        setEveryTls(tree, false);
        result.keptAs = KeepDamagedFile(path);
    }
    return result;
}

bool SaveSiteOptions(const TSiteTree &tree, const QString &path, QString *error)
{
    const QByteArray bytes = WriteSiteOptionsBytes(tree);
    // The file is given owner-only read and write permissions, and commit() replaces it only when
    // opening, setting permissions and writing the full size have all succeeded.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly)
                    && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                    && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace sites
