/*
 * A plain-text editor for a board message that admits only characters the VNI table can type and
 * holds two size limits: Rtf::kMaxChars document characters and, when m_boardLimit is positive,
 * that many board-stream bytes. Key presses, input-method commits and pastes each pass through
 * keepTypeable, fits and fitsBoard before QTextEdit sees them. When text is dropped or cut, the
 * editor emits refused, full or boardFull. message and setMessage convert between the document and
 * RichText, which carries one packed colour per character.
 */
#include "windows/boardtext/MessageEdit.h"

#include "boardtext/GuideBoard.h"
#include "boardtext/VniCodec.h"
#include "boardtext/VniText.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

MessageEdit::MessageEdit(const VniTable& table, QWidget* parent) : QTextEdit(parent), m_table(table)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
}

// Colours pack as 0x00BBGGRR, with red in the low byte; for example, 0x0000FF00 is pure green.
QColor MessageEdit::toQColor(quint32 rgb)
{
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

quint32 MessageEdit::fromQColor(const QColor& c)
{
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

namespace {
quint32 colourOf(const QTextCharFormat& f)
{
    // A format with no foreground brush gives 0, which setMessage turns back into a cleared
    // foreground.
    return f.foreground().style() == Qt::NoBrush ? 0 : MessageEdit::fromQColor(f.foreground().color());
}
} // namespace

RichText MessageEdit::message() const
{
    RichText m;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        // Each block after the first adds a '\n' in the colour of the character before it, or in
        // the block's own format while the message is still empty, so text and colours stay the
        // same length.
        if (b != document()->begin())
            m.append(QLatin1Char('\n'), m.colours.isEmpty() ? colourOf(b.charFormat()) : m.colours.back());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const quint32 colour = colourOf(f.charFormat());
            for (QChar c : f.text()) {
                if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                    c = QLatin1Char('\n');
                m.append(c, colour);
            }
        }
    }
    return m;
}

RichText MessageEdit::keepShowable(const RichText& message, QString* left) const
{
    RichText kept;
    const QString& t = message.text;
    for (qsizetype i = 0; i < t.size();) {
        // One letter: a base character (or a surrogate pair) with the marks that follow it.
        qsizetype j = i + 1;
        if (t[i].isHighSurrogate() && j < t.size() && t[j].isLowSurrogate())
            ++j;
        while (j < t.size() && t[j].isMark())
            ++j;
        const quint32 colour = i < message.colours.size() ? message.colours[i] : 0;
        // A missing colour entry counts as 0. Composing the letter lets a base character plus its
        // marks match one typeable precomposed character.
        const QString letter = t.mid(i, j - i).normalized(QString::NormalizationForm_C);
        // Bytes of a VNI font that spell no letter stay as they were read, so that the file keeps them.
        auto keeps = [this](QChar c) {
            return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
                   (c.unicode() >= VniCodec::kRawByteBase && c.unicode() <= VniCodec::kRawByteBase + 0xFF) ||
                   VniCodec::typeable(m_table, c);
        };
        // A letter is kept whole or dropped whole, and each dropped letter is listed once in
        // *left.
        const bool showable = std::all_of(letter.begin(), letter.end(), keeps);
        if (showable) {
            for (QChar c : letter)
                kept.append(c, colour);
        } else if (!left->contains(letter)) {
            *left += letter;
        }
        i = j;
    }
    return kept;
}

QString MessageEdit::setMessage(const RichText& loaded)
{
    QString left;
    const RichText message = keepShowable(loaded, &left);
    clear();
    QTextCursor cursor(document());
    qsizetype i = 0;
    while (i < message.text.size()) {
        const quint32 colour = i < message.colours.size() ? message.colours[i] : 0;
        qsizetype j = i + 1;
        // Each run of equal colour goes in with one format; for example, colours 1,1,2 become two
        // insertions of lengths 2 and 1.
        while (j < message.text.size() && (j < message.colours.size() ? message.colours[j] : 0) == colour)
            ++j;
        QTextCharFormat f;
        if (colour != 0)
            f.setForeground(toQColor(colour));
        else
            f.clearForeground();
        cursor.insertText(message.text.mid(i, j - i), f);
        i = j;
    }
    return left;
}

std::optional<quint32> MessageEdit::selectionColour() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return colourOf(cursor.charFormat());
    std::optional<quint32> seen;
    QTextCursor c(document());
    // A cursor reports the format of the character before it, so the scan starts one past the
    // selection start. It returns nullopt as soon as two colours differ.
    for (int pos = cursor.selectionStart() + 1; pos <= cursor.selectionEnd(); ++pos) {
        c.setPosition(pos);
        if (c.atBlockStart())
            continue; // a line break has no colour of its own here
        const quint32 colour = colourOf(c.charFormat());
        if (seen && *seen != colour)
            return std::nullopt;
        seen = colour;
    }
    return seen;
}

QString MessageEdit::keepTypeable(const QString& text, QString* left)
{
    QString keep;
    QString t = text;
    // A "\r\n" pair turns into one '\n' before any lone '\r' is mapped, so a pasted Windows line
    // break counts as one character.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar c : t.normalized(QString::NormalizationForm_C)) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char('\n');
        if (VniCodec::typeable(m_table, c))
            keep += c;
        else if (!left->contains(c))
            *left += c;
    }
    return keep;
}

bool MessageEdit::fits(QString& text)
{
    // characterCount includes the final paragraph separator, hence the −1. The selection will be
    // replaced, so its length adds to the room. With a limit of 100, 90 characters present and 5
    // selected, the room is 15.
    const qsizetype room =
        Rtf::kMaxChars - (document()->characterCount() - 1) + textCursor().selectedText().size();
    if (text.size() <= room)
        return true;
    text.truncate(std::max<qsizetype>(0, room));
    emit full();
    return false;
}

int MessageEdit::boardBytes() const
{
    return int(GuideText::stream(m_table, message()).size());
}

int MessageEdit::boardBytesWith(const QString& text) const
{
    // Document positions are the message's characters, a line break counting one, as message() gives.
    RichText m = message();
    const QTextCursor cursor = textCursor();
    const qsizetype start = std::min<qsizetype>(cursor.selectionStart(), m.text.size());
    const qsizetype end = std::min<qsizetype>(cursor.selectionEnd(), m.text.size());
    m.text = m.text.left(start) + text + m.text.mid(end);
    // Colours do not change the size: every character is one unit of the stream.
    m.colours = QList<quint32>(m.text.size(), 0);
    return int(GuideText::stream(m_table, m).size());
}

bool MessageEdit::fitsBoard(QString& text)
{
    if (m_boardLimit <= 0)
        return true;
    // A message already too long (from a file) may still be edited, just not made longer.
    const int allowed = std::max(m_boardLimit, boardBytes());
    if (boardBytesWith(text) <= allowed)
        return true;
    // Every character makes at least one byte: no more than the limit can fit.
    if (text.size() > allowed)
        text.truncate(allowed);
    // Each step recomputes the whole stream, and the loop stops at the longest prefix that fits,
    // or at an empty string.
    while (!text.isEmpty() && boardBytesWith(text) > allowed)
        text.chop(1);
    emit boardFull();
    return false;
}

void MessageEdit::keyPressEvent(QKeyEvent* event)
{
    // Enter is checked as one line break before QTextEdit adds a block. A refused Enter is still
    // accepted, so nothing else handles it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->text() != QString()) {
        QString lineBreak(QLatin1Char('\n'));
        if (!fits(lineBreak) || !fitsBoard(lineBreak)) {
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_F5) {
        emit f5Pressed();
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isPrint() || c.category() == QChar::Mark_NonSpacing;
    });
    if (printable) {
        QString left;
        QString keep = keepTypeable(text, &left);
        if (!left.isEmpty() || !fits(keep) || !fitsBoard(keep)) {
            if (!left.isEmpty())
                emit refused(left);
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void MessageEdit::inputMethodEvent(QInputMethodEvent* event)
{
    QString left;
    QString keep = keepTypeable(event->commitString(), &left);
    const bool fitFile = fits(keep);
    // fits runs first, so the board check measures text already cut to the file's room. fitsBoard
    // runs in every case, so each check can emit its own signal.
    const bool fit = fitsBoard(keep) && fitFile;
    if (left.isEmpty() && fit) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    if (!left.isEmpty())
        emit refused(left);
    // The commit is replaced by the kept, cut text, while the preedit and its attributes pass
    // through unchanged.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(keep, event->replacementStart(), event->replacementLength());
    QTextEdit::inputMethodEvent(&filtered);
}

void MessageEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QString left;
    QString keep = keepTypeable(source->text(), &left);
    if (!left.isEmpty())
        emit refused(left);
    // A paste is never refused outright: the text is cut to both limits and whatever remains is
    // inserted.
    fits(keep);
    fitsBoard(keep);
    textCursor().insertText(keep); // in the colour at the cursor, as typing does
}
