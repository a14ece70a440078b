/*
 * Names, loads and saves the message files, one RTF document per message index, reading and
 * writing through AtomicFile and parsing with Rtf.
 */
#include "boardtext/MessageFiles.h"

#include "core/AtomicFile.h"

#include <QFileInfo>

QString MessageFiles::fileName(int index)
{
    // Index 3 gives "rtfText3".
    return QStringLiteral("rtfText%1").arg(index);
}

MessageFiles::Loaded MessageFiles::load(const QString& path, RichText& doc, QString* error)
{
    // The document is emptied first, so the caller gets an empty one on Missing or Unreadable.
    doc = RichText();
    const QFileInfo info(path);
    if (!info.exists())
        return Loaded::Missing;
    QByteArray bytes;
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("not a file");
        return Loaded::Unreadable;
    }
    // The size is checked before reading so that an oversized file is refused without loading it,
    // and the read itself is capped as well.
    if (info.size() > Rtf::kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("file of %1 bytes is too large for a message").arg(info.size());
        return Loaded::Unreadable;
    }
    if (!AtomicFile::read(path, &bytes, Rtf::kMaxFileBytes)) {
        if (error)
            *error = QStringLiteral("cannot be read");
        return Loaded::Unreadable;
    }
    // A parse failure also counts as Unreadable, with the error text left to Rtf::read.
    return Rtf::read(bytes, doc, error) ? Loaded::Read : Loaded::Unreadable;
}

bool MessageFiles::save(const QString& path, const RichText& doc, QString* error)
{
    return AtomicFile::write(path, Rtf::write(doc), error);
}
