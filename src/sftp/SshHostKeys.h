#pragma once
// Host keys: their fingerprints as OpenSSH prints them, the lookup in
// known_hosts files (the user's and the program's own store, both in
// OpenSSH's format), and adding to and removing from the store.

#include "sftp/SftpTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace sftp {

struct TSshHostKey {
    QByteArray Type;    // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256"
    QByteArray Base64;  // the public key blob as known_hosts writes it

    bool operator==(const TSshHostKey &) const = default;
};

// "SHA256:" and the unpadded base64 of the SHA-256 of the key blob, as
// ssh-keygen -l prints it; empty when Base64 is no base64 text.
QByteArray Sha256Fingerprint(QByteArrayView Base64);

// The host as known_hosts names it: "host" on port 22, "[host]:port" on others.
QByteArray KnownHostsName(QByteArrayView Host, quint16 Port);

struct THostKeyLookup {
    THostKeyState State = hkUnknown;
    // hkChanged: the key on record and where it is.
    TSshHostKey KnownKey;
    QString File;
    int Line = 0;
};

// Looks Key up for Host and Port in Files, in order (files that do not
// exist count as empty). Hashed names, patterns and "[host]:port" entries
// are understood as OpenSSH writes them; "@cert-authority" lines are
// skipped. Trusted when some entry for the host holds this key; changed when
// the host has entries and none holds it (another key of the same type, a
// key of another type only, or this key marked "@revoked").
THostKeyLookup LookUpHostKey(const QStringList &Files, QByteArrayView Host, quint16 Port, const TSshHostKey &Key);

// Appends "NAME TYPE BASE64" to the store, creating it (and its folder)
// readable and writable by the owner only. Error says why it failed.
bool AddToHostKeyStore(const QString &Store, QByteArrayView Host, quint16 Port, const TSshHostKey &Key,
                       QString *Error);

// Removes every entry of the store that names Host and Port (the user's
// known_hosts is never changed); true when the store no longer holds one.
bool RemoveFromHostKeyStore(const QString &Store, QByteArrayView Host, quint16 Port, QString *Error);

} // namespace sftp
