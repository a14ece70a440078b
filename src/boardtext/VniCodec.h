#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class VniTable;

// Vietnamese in Unicode against its VNI spelling: a letter is its base letter followed by an accent
// byte ("a\xF9" is a with acute), a few letters are one byte of their own. The windows show Unicode;
// files and the boards keep VNI.
namespace VniCodec {
// A byte with no meaning in VNI (a lone accent, say) becomes this private-use character plus the byte,
// so that a text read and written again keeps its bytes.
constexpr char16_t kRawByteBase = 0xF000;
// What the board conversion gets for a character that has no VNI spelling at all: it places nothing,
// so the board shows a space, as for any character its table lacks.
constexpr char kSubstitute = '\x1A';

// The longest VNI spelling of one character, in bytes.
constexpr int kMaxSpelling = 2;
// The VNI spelling of one character (composed form); empty when it has none.
QByteArray encode(QChar c);
// The same written into out, for the loops over whole texts: its length, 0 when it has none.
int encode(QChar c, char (&out)[kMaxSpelling]);
// VNI bytes as Unicode (composed). byteOf, when given, receives for each character of the result the
// index of its first byte. Control bytes other than tab and line feed are dropped.
QString decode(QByteArrayView bytes, QList<qsizetype>* byteOf = nullptr);
// Whether the operator may type c: a line break, or a character whose spelling the boards' table holds.
bool typeable(const VniTable& table, QChar c);
} // namespace VniCodec
