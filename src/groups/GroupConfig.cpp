#include "groups/GroupConfig.h"

#include "core/RecordFile.h"

namespace {
constexpr int kItemWidth = 2;

std::optional<bool> parseBool(const QByteArray& text)
{
    const QByteArray t = text.trimmed().toLower();
    if (t == "true" || t == "#true#")
        return true;
    if (t == "false" || t == "#false#")
        return false;
    if (const auto v = RecordText::parseNumber(t))
        return *v != 0;
    return std::nullopt;
}

void readCheck(RecordReader& r, quint8& state)
{
    qint64 v = 0;
    if (r.nextInt(v, 0, 2))
        state = quint8(v);
}

void readLists(RecordReader& r, TableList* lists, int n)
{
    for (int i = 0; i < n; ++i)
        lists[i] = TableLists::read(r);
}
} // namespace

bool TableLists::holds(const TableList& list, qint64 t)
{
    for (const QByteArray& item : list) {
        if (const auto v = RecordText::parseNumber(item); v && *v == t)
            return true;
    }
    return false;
}

void TableLists::write(RecordWriter& w, const TableList& list)
{
    QByteArray items;
    items.reserve(list.size() * kItemWidth);
    for (const QByteArray& item : list)
        items += (QByteArray("00") + item).right(kItemWidth);
    w.number(list.size() - 1);
    w.text(items);
}

TableList TableLists::read(RecordReader& r)
{
    qint64 last = -1;
    if (!r.nextInt(last, -1, std::numeric_limits<qint32>::max()))
        last = -1;
    QByteArray items;
    if (!r.next(items))
        return {};
    // The count line holds the last index. Items past the end of the text are not taken: they would be
    // empty, match no table, and a damaged count could otherwise ask for billions of them.
    TableList list;
    for (qint64 k = 0; k <= last && k * kItemWidth < items.size(); ++k)
        list.append(items.mid(k * kItemWidth, kItemWidth));
    return list;
}

SecondaryGroups SecondaryGroups::fromBytes(const QByteArray& content)
{
    SecondaryGroups g;
    RecordReader r(content);
    readLists(r, g.cboTables.data(), kKeyLists);
    return g;
}

QByteArray SecondaryGroups::toBytes() const
{
    RecordWriter w;
    for (const TableList& list : cboTables)
        TableLists::write(w, list);
    return w.bytes();
}

GroupConfig GroupConfig::fromBytes(const QByteArray& content)
{
    GroupConfig g;
    RecordReader r(content);
    readLists(r, g.cboTables.data(), kKeyLists);
    readLists(r, g.cboDirect.data(), kDirect);
    readLists(r, g.cboDR.data(), kDirections);
    for (auto* boxes : {&g.txtNumInDirect, &g.txtTable, &g.txtKeyMap}) {
        for (QByteArray& box : *boxes)
            r.next(box);
    }
    readCheck(r, g.chkDirect);
    readCheck(r, g.chkSort);
    // The two options are exclusive: setting one clears the other, so of two "True" the second wins.
    for (size_t i = 0; i < g.optLenNum.size(); ++i) {
        QByteArray text;
        if (r.next(text)) {
            if (const auto b = parseBool(text)) {
                g.optLenNum[i] = *b;
                if (*b)
                    g.optLenNum[1 - i] = false;
            }
        }
    }
    return g;
}

QByteArray GroupConfig::toBytes() const
{
    RecordWriter w;
    for (const TableList& list : cboTables)
        TableLists::write(w, list);
    for (const TableList& list : cboDirect)
        TableLists::write(w, list);
    for (const TableList& list : cboDR)
        TableLists::write(w, list);
    for (const auto* boxes : {&txtNumInDirect, &txtTable, &txtKeyMap}) {
        for (const QByteArray& box : *boxes)
            w.text(box);
    }
    w.text(QByteArray::number(chkDirect));
    w.text(QByteArray::number(chkSort));
    for (bool option : optLenNum)
        w.text(option ? "True" : "False");
    return w.bytes();
}

qint16 GroupConfig::SearchGroups(qint16 grp) const
{
    for (int g = 0; g < kDirect; ++g) {
        if (TableLists::holds(cboDirect[g], grp))
            return qint16(g + 1);
    }
    return 0;
}

qint16 GroupConfig::CheckGroupDR(qint16 grp) const
{
    for (int d = 0; d < kDirections; ++d) {
        if (TableLists::holds(cboDR[d], grp))
            return qint16(kArrowUp + d);
    }
    return kArrowRight;
}

std::optional<qint64> GroupConfig::keyOfBox(const QByteArray& box)
{
    return RecordText::parseNumber("00" + box);
}
