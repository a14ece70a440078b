/*
 * Keeps each counter's display text and a three-line board history in the shared QueueState, and
 * pushes them out through the link. ShowCounterText compares Text with SentText to skip repeats.
 * PushBoardLine shifts the history and MakeBoardLine formats one call. DisplayBoards sends the
 * history to boards 2 and 3, and passes the oldest line through BoardFourText to the guide board.
 */
#include "queue/Displays.h"

#include "boardtext/VniText.h"
#include "core/LinkSink.h"
#include "core/Units.h"

void Displays::ShowCounterText(QueueState& state, int k, LinkSink& link)
{
    if (!Units::isCounter(k))
        return;
    CounterDisplayEntry& d = state.CounterDisplay[k];
    if (d.Text == d.SentText)
        return;
    // Marked as sent before the send: a lost frame is not repeated until the text changes.
    d.SentText = d.Text;
    link.SendDirectText(quint8(k), d.Text);
}

void Displays::PushBoardLine(QueueState& state, const QByteArray& line)
{
    state.boardLines[2] = state.boardLines[1];
    state.boardLines[1] = state.boardLines[0];
    state.boardLines[0] = line;
}

QByteArray Displays::MakeBoardLine(const QByteArray& number, int counter)
{
    // Example: number "0123" at counter 7 gives "123" followed by " 7". A counter with three
    // digits is not cut, because rightJustified only pads.
    return number.right(3) + QByteArray::number(counter).rightJustified(2, ' ');
}

QByteArray Displays::BoardFourText(const QByteArray& line, const VniTable& table)
{
    const qsizetype p = line.indexOf(kFloorWord);
    QByteArray text;
    if (p < 0) {
        text = VniText::ConvertPlainText(line, 0);
    } else {
        text = VniText::ConvertPlainText(line.left(p), 1);
        text += VniText::ConvertVniText(table, line.mid(p), 1);
    }
    return text + QByteArray(3, '\0');
}

void Displays::DisplayBoards(const QueueState& state, int count, const VniTable& table, LinkSink& link,
                             const GuideRoute& guide)
{
    if (count >= 2) {
        const QByteArray* nearBoards[] = {&Units::kBoard2Address, &Units::kBoard3Address};
        for (int i = 0; i < 2; ++i) {
            if (!state.boardLines[i].isEmpty())
                link.SendBoardText(*nearBoards[i], "AD", state.boardLines[i]);
            // The pause follows each near board even when its line is empty, so the spacing
            // between addresses stays the same.
            link.WaitSeconds(kBoardGap);
        }
    }
    if (count == 3 && !state.boardLines[2].isEmpty() && guide.takesCalls())
        link.SendBoardText(guide.address, "AD", BoardFourText(state.boardLines[2], table));
}
