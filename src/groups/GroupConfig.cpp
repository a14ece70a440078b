/*
 * Reads and writes the group settings as line records through RecordReader and RecordWriter.
 * fromBytes reads fields in exactly the order toBytes writes them. Each table list takes two
 * lines: its last index, then its items packed two characters each. RecordCheck collects what is
 * wrong, and reading goes on past a bad line. The lookups scan the lists in order and compare
 * items as numbers.
 */
#include "groups/GroupConfig.h"

#include "core/RecordCheck.h"
#include "core/RecordFile.h"

namespace {
// Every item takes exactly two characters in the packed line, which is what lets read() cut the
// line apart again.
constexpr int kItemWidth = 2;

// Accepts True or False in any case, with or without surrounding '#'. Any number also counts, true
// when it is not zero. Anything else gives nullopt.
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

void readLists(RecordReader& r, TableList* lists, int n, RecordCheck& check)
{
    // Each list reads two lines, so the lists must be read in the order toBytes wrote them.
    for (int i = 0; i < n; ++i)
        lists[i] = TableLists::read(r, &check);
}
} // namespace

bool TableLists::holds(const TableList& list, qint64 t)
{
    for (const QByteArray& item : list) {
        // Items are compared as numbers, so "07" matches 7; an item that is no number never
        // matches.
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
    // The last index is written, not the count, so an empty list writes -1, which read() turns
    // back into no items.
    w.number(list.size() - 1);
    w.text(items);
}

TableList TableLists::read(RecordReader& r, RecordCheck* check)
{
    // Without a check, a RecordCheck with no problem list stands in, so the code below needs no
    // null test.
    RecordCheck none(nullptr);
    RecordCheck& c = check ? *check : none;
    qint64 last = -1;
    // Allowed from -1 to the largest qint32. A count line that fails leaves last at -1, so the
    // list comes out empty, but its item line is still read below.
    if (!c.nextInt(r, last, -1, std::numeric_limits<qint32>::max()))
        last = -1;
    QByteArray items;
    // With no item line left, the list is empty.
    if (!r.next(items))
        return {};
    // The count asks for more items than the text holds; this is noted, but the items present are
    // still taken. For example, last 4 needs 10 characters, and an 8-character text yields 4
    // items.
    if ((last + 1) * kItemWidth > items.size())
        c.bad(r, QStringLiteral("the %1 items its count line asks for").arg(last + 1));
    // The count line holds the last index. Items past the end of the text are not taken: they would be
    // empty, match no table, and a damaged count could otherwise ask for billions of them.
    TableList list;
    // With last 1 and the text "0512", the items are "05" and "12".
    for (qint64 k = 0; k <= last && k * kItemWidth < items.size(); ++k)
        list.append(items.mid(k * kItemWidth, kItemWidth));
    return list;
}

SecondaryGroups SecondaryGroups::fromBytes(const QByteArray& content, QStringList* problems)
{
    SecondaryGroups g;
    RecordReader r(content);
    RecordCheck check(problems);
    // Two lines per list, so 40 lines for the 20 lists.
    check.expectValues(r, kLines, kLines);
    readLists(r, g.cboTables.data(), kKeyLists, check);
    return g;
}

QByteArray SecondaryGroups::toBytes() const
{
    RecordWriter w;
    for (const TableList& list : cboTables)
        TableLists::write(w, list);
    return w.bytes();
}

GroupConfig GroupConfig::fromBytes(const QByteArray& content, QStringList* problems)
{
    GroupConfig g;
    RecordReader r(content);
    RecordCheck check(problems);
    check.expectValues(r, kLines, kLines);
    readLists(r, g.cboTables.data(), kKeyLists, check);
    readLists(r, g.cboDirect.data(), kDirect, check);
    readLists(r, g.cboDR.data(), kDirections, check);
    // The three text arrays are read in turn, each with its 7 boxes. A missing line leaves the box
    // at its default, such as "10" in txtNumInDirect.
    for (auto* boxes : {&g.txtNumInDirect, &g.txtTable, &g.txtKeyMap}) {
        for (QByteArray& box : *boxes) {
            if (r.next(box))
                check.plainText(r, box);
        }
    }
    check.nextCheck(r, g.chkDirect);
    check.nextCheck(r, g.chkSort);
    // The two options are exclusive: setting one clears the other, so of two "True" the second wins.
    for (size_t i = 0; i < g.optLenNum.size(); ++i) {
        QByteArray text;
        if (r.next(text)) {
            if (const auto b = parseBool(text)) {
                g.optLenNum[i] = *b;
                // Only a true value clears the other option; a false leaves it alone. True, True
                // gives option 1 alone, while False, False leaves both false.
                if (*b)
                    g.optLenNum[1 - i] = false;
            } else {
                // Neither a word nor a number: the problem is noted and this option keeps its
                // previous value.
                check.bad(r, QStringLiteral("True or False"));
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
    // The check states are written as numbers and the options as the words True and False, both
    // forms that the reading above accepts.
    w.text(QByteArray::number(chkDirect));
    w.text(QByteArray::number(chkSort));
    for (bool option : optLenNum)
        w.text(option ? "True" : "False");
    return w.bytes();
}

qint16 GroupConfig::SearchGroups(qint16 grp) const
{
    // The first list holding grp decides, and groups count from 1, so a match in cboDirect[0]
    // gives 1.
    for (int g = 0; g < kDirect; ++g) {
        if (TableLists::holds(cboDirect[g], grp))
            return qint16(g + 1);
    }
    return 0;
}

qint16 GroupConfig::CheckGroupDR(qint16 grp) const
{
    for (int d = 0; d < kDirections; ++d) {
        // Direction d from 0 to 3 gives characters 24 to 27. A grp found only in the last list
        // gives 27, the same as one found in none.
        if (TableLists::holds(cboDR[d], grp))
            return qint16(kArrowUp + d);
    }
    return kArrowRight;
}

std::optional<qint64> GroupConfig::keyOfBox(const QByteArray& box)
{
    // The "00" prefix makes an empty box read as key 0; "12" becomes "0012", which is 12.
    return RecordText::parseNumber("00" + box);
}
