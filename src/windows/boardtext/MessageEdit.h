#pragma once

#include "boardtext/RichText.h"

#include <QTextEdit>

#include <optional>

class VniTable;

// A message box: shows the message as Unicode, refuses what the boards cannot show, and reads and
// writes the message with the colour of each character.
class MessageEdit : public QTextEdit
{
    Q_OBJECT
public:
    MessageEdit(const VniTable& table, QWidget* parent = nullptr);

    RichText message() const;
    // Shows the message with only the letters the boards can show, as typing allows; returns those left
    // out (each once), empty when all were kept.
    QString setMessage(const RichText& message);
    // The part of message the boards can show: decomposed letters composed first, each in the colour of
    // its base letter; what has no spelling goes to left (each character once).
    RichText keepShowable(const RichText& message, QString* left) const;
    // The colour of the selection (or, with none, of the character before the cursor); nothing when the
    // selection mixes colours.
    std::optional<quint32> selectionColour() const;

    // The most bytes of board text the message may make (0: no limit); typing and pasting past it is
    // refused, as the board's frame could not carry it.
    void setBoardLimit(int bytes) { m_boardLimit = bytes; }
    int boardLimit() const { return m_boardLimit; }
    // The bytes of board text the message makes now, and with text typed at the cursor.
    int boardBytes() const;
    int boardBytesWith(const QString& text) const;

    static QColor toQColor(quint32 rgb);
    static quint32 fromQColor(const QColor& c);

signals:
    void f5Pressed();
    // Characters the operator tried to type or paste that have no spelling on the boards.
    void refused(const QString& characters);
    // The message already holds as many characters as its file may.
    void full();
    // What was typed or pasted would make the message too long for the board's frame.
    void boardFull();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The typeable part of text, cut to the room left; what is left out goes to left.
    QString keepTypeable(const QString& text, QString* left);
    bool fits(QString& text);
    // Cuts text to what the board's frame still takes; false (and boardFull) when it had to.
    bool fitsBoard(QString& text);

    const VniTable& m_table;
    int m_boardLimit = 0;
};
