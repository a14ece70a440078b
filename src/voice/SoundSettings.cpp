#include "voice/SoundSettings.h"

#include "core/RecordFile.h"

namespace {
void readList(RecordReader& in, QList<QByteArray>& list)
{
    qint64 last = -1;
    // A count that cannot be read gives no items; a count beyond the file ends with the file.
    if (!in.nextInt(last, -1, std::numeric_limits<int>::max()))
        return;
    for (qint64 i = 0; i <= last && !in.atEnd(); ++i) {
        QByteArray item;
        in.next(item);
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

bool readCheck(RecordReader& in, quint8& value)
{
    qint64 v = 0;
    if (!in.nextInt(v, 0, 2))
        return false;
    value = quint8(v);
    return true;
}
} // namespace

QByteArray SoundSettings::languageDigits() const
{
    QByteArray digits;
    for (quint8 v : chkLanguage)
        digits += char('0' + v % 10);
    return digits;
}

void SoundSettings::read(RecordReader& in)
{
    readList(in, lstFilename);
    readList(in, lstMusic);
    for (auto& list : lstSpeaKer)
        readList(in, list);

    QByteArray digits;
    const bool haveDigits = in.next(digits);
    qint64 volume = 0;
    if (in.nextInt(volume, 0, kVolumeMax))
        HSVolume = int(volume);
    readCheck(in, chkPlayMusic);
    readCheck(in, chkVersion);
    readCheck(in, chkJoinNumber);
    if (haveDigits) {
        // Each box takes the number "0" + its digit; anything that is not a check value is passed over.
        for (int i = 0; i < kLists; ++i) {
            const auto v = RecordText::parseNumber("0" + digits.mid(i, 1));
            if (v && *v >= 0 && *v <= 2)
                chkLanguage[i] = quint8(*v);
        }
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
    bool exists = false;
    RecordReader in = RecordReader::fromFile(path, &exists);
    if (!exists)
        return false;
    read(in);
    return true;
}

bool SoundSettings::save(const QString& path, QString* error) const
{
    return writer(*this).save(path, error);
}
