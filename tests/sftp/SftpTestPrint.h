#pragma once
// Readable byte texts and file records in the SFTP tests' failure messages.

#include "listing/FileInfo.h"

#include <QByteArray>

#include <ostream>

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const MFtpFileInfo &e, std::ostream *os)
{
    *os << "{" << e.Attributes.toStdString() << " | " << e.ModifiedDate.toStdString() << " | "
        << e.FileName.toStdString() << " | " << e.FileSize.toStdString() << " | " << e.LinkTo.toStdString() << " | "
        << e.Owner.toStdString() << " | " << e.Group.toStdString() << "}";
}
