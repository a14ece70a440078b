#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <optional>

class RecordCheck;
class RecordReader;
class RecordWriter;

// A list of counter tables as the operator typed them; an item is compared as a number only when it is one.
using TableList = QList<QByteArray>;

namespace TableLists {
// True when some item of the list, read as a whole number, equals t.
bool holds(const TableList& list, qint64 t);
// One list in its two-line file form: the last index bare, then every item as two characters, quoted.
void write(RecordWriter& w, const TableList& list);
// Reads one list back; a damaged line gives fewer items, never a failure (check notes it).
TableList read(RecordReader& r, RecordCheck* check = nullptr);
} // namespace TableLists

// The 20 secondary key lists: list i holds the tables that take key i+1 when nothing closer waits.
struct SecondaryGroups
{
    static constexpr int kKeyLists = 20;
    std::array<TableList, kKeyLists> cboTables{};

    static constexpr int kLines = 2 * kKeyLists;
    // problems, when given, receives what is wrong with the file (nothing for a sound one).
    static SecondaryGroups fromBytes(const QByteArray& content, QStringList* problems = nullptr);
    QByteArray toBytes() const;
};

// Which tables serve which keys, the direct-transfer groups, the direction arrows and the sort switches.
struct GroupConfig
{
    static constexpr int kKeyLists = 20;
    static constexpr int kDirect = 7;
    static constexpr int kDirections = 4;
    // Board character codes of the arrows: up, down, left, right.
    static constexpr qint16 kArrowUp = 24;
    static constexpr qint16 kArrowRight = 27;

    std::array<TableList, kKeyLists> cboTables{};
    std::array<TableList, kDirect> cboDirect{};
    std::array<TableList, kDirections> cboDR{};
    std::array<QByteArray, kDirect> txtNumInDirect{"10", "10", "10", "10", "10", "10", "10"};
    std::array<QByteArray, kDirect> txtTable{};
    std::array<QByteArray, kDirect> txtKeyMap{};
    quint8 chkDirect = 0;
    quint8 chkSort = 0;
    std::array<bool, 2> optLenNum{}; // 0: "&3 DIGIT", 1: "&4 DIGIT"

    static constexpr int kLines = 2 * (kKeyLists + kDirect + kDirections) + 3 * kDirect + 4;
    // problems, when given, receives what is wrong with the file (nothing for a sound one).
    static GroupConfig fromBytes(const QByteArray& content, QStringList* problems = nullptr);
    QByteArray toBytes() const;

    // The direct group 1..7 whose list first holds grp, or 0.
    qint16 SearchGroups(qint16 grp) const;
    // The arrow character of grp: the first direction list holding it decides; none gives right (27).
    qint16 CheckGroupDR(qint16 grp) const;
    // A key number typed in a box ("" is key 0); nullopt when it is no number.
    static std::optional<qint64> keyOfBox(const QByteArray& box);
    bool sortOn() const { return chkSort == 1; }
    bool directOn() const { return chkDirect == 1; }
    bool threeDigits() const { return optLenNum[0]; }
};
