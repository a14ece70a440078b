#include "voice/SoundSettings.h"

#include "core/AtomicFile.h"
#include "core/RecordCheck.h"
#include "core/RecordFile.h"

#include <algorithm>

namespace {
void readList(RecordReader& in, QList<QByteArray>& list, RecordCheck& check)
{
    qint64 last = -1;
    // A count that cannot be read gives no items; a count beyond the file ends with the file.
    if (!check.nextInt(in, last, -1, std::numeric_limits<int>::max()))
        return;
    if (last + 1 > in.count() - in.position())
        check.note(QStringLiteral("line %1 counts more items than the file holds").arg(in.position()));
    for (qint64 i = 0; i <= last && !in.atEnd(); ++i) {
        QByteArray item;
        in.next(item);
        check.plainText(in, item);
        if (i < list.size())
            list[i] = item;
        else
            list.append(item);
    }
}

void writeList(RecordWriter& out, const QList<QByteArray>& list)
{
    out.number(list.size() - 1);
    for (const QByteArray& item : list)
        out.text(item);
}

} // namespace

QByteArray SoundSettings::languageDigits() const
{
    QByteArray digits;
    for (quint8 v : chkLanguage)
        digits += char('0' + v % 10);
    return digits;
}

void SoundSettings::read(RecordReader& in, QStringList* problems)
{
    RecordCheck check(problems);
    readList(in, lstFilename, check);
    readList(in, lstMusic, check);
    for (auto& list : lstSpeaKer)
        readList(in, list, check);
    // The lists decide where the tail begins: it is the file's last five lines.
    if (in.count() - in.position() != kTailValues)
        check.note(QStringLiteral("it has %1 lines after its lists, where the file has %2")
                       .arg(std::max(0, in.count() - in.position()))
                       .arg(kTailValues));

    QByteArray digits;
    const bool haveDigits = in.next(digits);
    const int digitsLine = in.position();
    qint64 volume = 0;
    if (check.nextInt(in, volume, 0, kVolumeMax))
        HSVolume = int(volume);
    check.nextCheck(in, chkPlayMusic);
    check.nextCheck(in, chkVersion);
    check.nextCheck(in, chkJoinNumber);
    if (haveDigits) {
        // Each box takes the number "0" + its digit; anything that is not a check value is passed over.
        bool allDigits = digits.size() == kLists;
        for (int i = 0; i < kLists; ++i) {
            const auto v = RecordText::parseNumber("0" + digits.mid(i, 1));
            if (v && *v >= 0 && *v <= 2)
                chkLanguage[i] = quint8(*v);
            else
                allDigits = false;
        }
        if (!allDigits)
            check.note(QStringLiteral("line %1 is not three check digits").arg(digitsLine));
    }
}

static RecordWriter writer(const SoundSettings& s)
{
    RecordWriter out;
    writeList(out, s.lstFilename);
    writeList(out, s.lstMusic);
    for (const auto& list : s.lstSpeaKer)
        writeList(out, list);
    out.text(s.languageDigits());
    out.text(QByteArray::number(s.HSVolume));
    out.text(QByteArray::number(s.chkPlayMusic));
    out.text(QByteArray::number(s.chkVersion));
    out.text(QByteArray::number(s.chkJoinNumber));
    return out;
}

QByteArray SoundSettings::toBytes() const
{
    return writer(*this).bytes();
}

bool SoundSettings::LoadSound(const QString& path)
{
    // Sound settings are a few kilobytes; a file over the settings files' limit is not read at all.
    QByteArray bytes;
    if (AtomicFile::readWhole(path, &bytes, kMaxFileBytes) != AtomicFile::ReadResult::Read)
        return false;
    RecordReader in(bytes);
    read(in);
    return true;
}

bool SoundSettings::save(const QString& path, QString* error) const
{
    return writer(*this).save(path, error);
}
