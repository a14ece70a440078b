/*
 * Builds and runs the editor for the guide board's running messages: one coloured text box per
 * message file in the data directory, a colour picker, the delay and guide-board setting boxes,
 * and a live preview of the board stream. Any edit in a box sets m_modified and m_edited for that
 * box, and the box the cursor is in becomes m_current, which drives the colour picker, the preview
 * and the room line. Nothing is written while editing: closing (OK, EXIT, Escape or unload) goes
 * through closeEvent, which settles questions about unreadable files, then saveMessages writes
 * messages and changed settings together. A failed save asks whether to discard the edits; unload
 * instead closes regardless and reports the outcome.
 */
#include "windows/boardtext/frmMsg.h"

#include "boardtext/VniText.h"
#include "core/AtomicFile.h"
#include "core/TextCodec.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "windows/boardtext/BoardPreview.h"
#include "windows/boardtext/MessageEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The labels' captions and the title as the system stores them (Windows-1258 bytes).
const char* const kCaptions[frmMsg::kCount] = {
    "LU\xEC"
    "C KH\xD5\xD2I \xD0\xD4\xF2NG",
    "LU\xEC"
    "C V\xC3\xECNG KHA\xEC"
    "CH",
    "",
    "KHI H\xCA\xECT GI\xD5\xCC GIAO DI\xF2"
    "CH",
    "",
};
const char* const kTitle = "CA\xCCI \xD0\xC3\xF2T CA\xEC"
                           "C TH\xD4NG TIN CU\xD2"
                           "A BA\xD2NG H\xDD\xD5\xEC"
                           "NG D\xC2\xDE"
                           "N";

// One colour offered by the picker; key is both the item's text and its data, and rgb is matched
// exactly against a box's selection colour.
struct Colour
{
    const char* key;
    quint32 rgb;
};
// Red, green and yellow in the order F5 cycles them.
constexpr Colour kColours[3] = {{"Red", 255}, {"Green", 65280}, {"Yellow", 65535}};
// Used by applyColour when the picker has no valid item, for example an index of -1.
constexpr quint32 kWhite = 16777215;

// A 14 by 14 icon filled with the colour and outlined in black; the rectangle from 0 to 13 puts
// the outline on the outermost pixels, so it stays inside the pixmap.
QPixmap swatch(quint32 rgb)
{
    QPixmap p(14, 14);
    p.fill(MessageEdit::toQColor(rgb));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 13, 13);
    return p;
}
} // namespace

// Every widget is built before the files are loaded, and the change signals are connected only
// after loading, so text put in by setMessage does not count as an edit.
frmMsg::frmMsg(const VniTable& table, QString dataDir, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_table(table), m_dataDir(std::move(dataDir)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("Message"));

    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(TextCodec::toDisplay(kTitle), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, title->fontMetrics().height() / 3, 0, 0); // room for the tone marks
    outer->addWidget(title);

    auto* body = new QHBoxLayout;
    auto* grid = new QGridLayout;
    for (int i = 0; i < kCount; ++i) {
        m_lblEdit[i] = new QLabel(TextCodec::toDisplay(kCaptions[i]), this);
        m_lblEdit[i]->setObjectName(QStringLiteral("lblEdit_%1").arg(i));
        m_rtfText[i] = new MessageEdit(m_table, this);
        m_rtfText[i]->setObjectName(QStringLiteral("rtfText_%1").arg(i));
        // About 36 wide letters across and three lines high, with 12 pixels left for the frame.
        m_rtfText[i]->setMinimumWidth(m_rtfText[i]->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 36);
        m_rtfText[i]->setFixedHeight(m_rtfText[i]->fontMetrics().lineSpacing() * 3 + 12);
        // Dark as the board, so that yellow reads as well as red and green.
        QPalette pal = m_rtfText[i]->palette();
        pal.setColor(QPalette::Base, QColor(24, 24, 28));
        pal.setColor(QPalette::Text, QColor(200, 200, 200));
        pal.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        m_rtfText[i]->setPalette(pal);
        QFont f = m_rtfText[i]->font();
        f.setPointSizeF(f.pointSizeF() * 1.2);
        m_rtfText[i]->setFont(f);
        grid->addWidget(m_lblEdit[i], i, 0, Qt::AlignTop);
        grid->addWidget(m_rtfText[i], i, 1);
        // Each box refuses typing and pasting past the bytes one guide-board frame carries.
        m_rtfText[i]->setBoardLimit(GuideText::kMaxFrameText);
        // The operator's own messages, shown on the guide board when asked for (beside a running hall).
        if (i == 2 || i == 4) {
            // Only the boxes at indices 2 and 4 get a button, so the other entries of m_cmdShow
            // stay null; the buttons stay hidden until enableShowNow. The lambda captures i by
            // value so each button shows its own message.
            m_cmdShow[i] = new QPushButton(tr("Show now"), this);
            m_cmdShow[i]->setObjectName(QStringLiteral("cmdShow_%1").arg(i));
            m_cmdShow[i]->setAutoDefault(false);
            m_cmdShow[i]->setVisible(false);
            grid->addWidget(m_cmdShow[i], i, 2, Qt::AlignTop);
            connect(m_cmdShow[i], &QPushButton::clicked, this, [this, i] { showNow(i); });
        }
    }
    body->addLayout(grid, 1);

    auto* side = new QVBoxLayout;
    m_icbColor = new QComboBox(this);
    m_icbColor->setObjectName(QStringLiteral("icbColor"));
    for (const Colour& c : kColours)
        m_icbColor->addItem(QIcon(swatch(c.rgb)), QLatin1String(c.key), QLatin1String(c.key));
    // Index 0 is red, the same colour loadMessages gives new text, so the picker and the typing
    // colour agree at start.
    m_icbColor->setCurrentIndex(0);
    side->addWidget(m_icbColor);
    // Adds a caption and a line edit to the side column and returns the edit so the caller can
    // keep it.
    auto delayBox = [this, side](const QString& caption, const QString& name) {
        side->addWidget(new QLabel(caption, this));
        auto* box = new QLineEdit(this);
        box->setObjectName(name);
        side->addWidget(box);
        return box;
    };
    m_txtRunDelay = delayBox(QStringLiteral("Run Delay :"), QStringLiteral("txtRunDelay"));
    m_txtTurnDelay = delayBox(QStringLiteral("Step Delay :"), QStringLiteral("txtTurnDelay"));
    side->addStretch();
    // Command1 only previews message 0; OK and EXIT both just close, so their saving happens in
    // closeEvent.
    const std::pair<const char*, const char*> buttons[] = {
        {"Command1", "Command1"}, {"&OK", "cmdOK"}, {"&EXIT", "cmdExit"}};
    for (const auto& [text, name] : buttons) {
        auto* b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        side->addWidget(b);
        if (QLatin1String(name) == QLatin1String("Command1"))
            connect(b, &QPushButton::clicked, this, &frmMsg::Command1_Click);
        else
            connect(b, &QPushButton::clicked, this, &QWidget::close);
    }
    body->addLayout(side);
    outer->addLayout(body);

    auto* guide = new QGroupBox(tr("Guide board"), this);
    auto* form = new QFormLayout(guide);
    m_txtGuideAddress = new QLineEdit(guide);
    m_txtGuideAddress->setObjectName(QStringLiteral("txtGuideAddress"));
    // An entry that does not read as an address is not rejected here; guideSettings then keeps the
    // stored address.
    m_txtGuideAddress->setMaxLength(4);
    m_txtGuideAddress->setToolTip(tr("Four hexadecimal digits; boards 2 and 3 show the calls"));
    form->addRow(tr("Board address :"), m_txtGuideAddress);
    m_chkGuideCalls =
        new QCheckBox(tr("Between messages, also show the oldest of the last three calls"), guide);
    m_chkGuideCalls->setObjectName(QStringLiteral("chkGuideCalls"));
    form->addRow(m_chkGuideCalls);
    m_spnEmptySeconds = new QSpinBox(guide);
    m_spnEmptySeconds->setObjectName(QStringLiteral("spnEmptySeconds"));
    // QSpinBox clamps to this range, so a stored value outside it is shown clamped and then counts
    // as a changed setting.
    m_spnEmptySeconds->setRange(1, GuideSettings::kMaxEmptySeconds);
    m_spnEmptySeconds->setSuffix(tr(" s"));
    form->addRow(tr("Hall empty after :"), m_spnEmptySeconds);
    outer->addWidget(guide);

    m_lblPreview = new QLabel(this);
    m_lblPreview->setObjectName(QStringLiteral("lblPreview"));
    outer->addWidget(m_lblPreview);
    m_preview = new BoardPreview(m_table, this);
    outer->addWidget(m_preview);
    m_lblRoom = new QLabel(this);
    m_lblRoom->setObjectName(QStringLiteral("lblRoom"));
    outer->addWidget(m_lblRoom);
    m_lblNote = new QLabel(this);
    m_lblNote->setObjectName(QStringLiteral("lblNote"));
    m_lblNote->setWordWrap(true);
    outer->addWidget(m_lblNote);

    // Messages load before the guide settings; both run before the change signals below exist.
    loadMessages();
    loadGuide();

    for (int i = 0; i < kCount; ++i) {
        MessageEdit* box = m_rtfText[i];
        // Only the box currently previewed refreshes the preview; other boxes are previewed when
        // they become current.
        connect(box->document(), &QTextDocument::contentsChanged, this, [this, i] {
            m_modified = true;
            m_edited[i] = true;
            if (i == m_previewIndex)
                showPreview(i);
        });
        // Both cursor and selection moves make the box current, which also syncs the picker to the
        // colour under the cursor.
        connect(box, &QTextEdit::cursorPositionChanged, this, [this, i] { makeCurrent(i); });
        connect(box, &QTextEdit::selectionChanged, this, [this, i] { makeCurrent(i); });
        connect(box, &MessageEdit::f5Pressed, this, [this, i] { onF5(i); });
        connect(box, &MessageEdit::refused, this, [this](const QString& chars) {
            showNote(tr("The board has no letter for \u201C%1\u201D; it was not typed.").arg(chars));
        });
        connect(box, &MessageEdit::boardFull, this, [this, i] {
            showNote(tr("The guide board takes no more: %1").arg(roomNote()));
            showRoom(i);
        });
        connect(box, &MessageEdit::full, this,
                [this] { showNote(tr("A message holds at most %1 characters.").arg(Rtf::kMaxChars)); });
    }
    // activated fires only for the operator's choice, so the setCurrentIndex calls in
    // showSelectionColour and onF5 do not apply a colour through here.
    connect(m_icbColor, &QComboBox::activated, this, &frmMsg::icbColor_Click);
    showPreview(0);
}

QString frmMsg::path(int i) const
{
    return QDir(m_dataDir).filePath(MessageFiles::fileName(i));
}

// For each message file: loads it, keeps its Loaded state and read error for saving, and shows
// only what the boards can show. Characters left out are listed in the note, not removed from the
// file, which changes only on a save.
void frmMsg::loadMessages()
{
    QStringList unreadable;
    QStringList refused;
    for (int i = 0; i < kCount; ++i) {
        RichText doc;
        m_loaded[i] = MessageFiles::load(path(i), doc, &m_readError[i]);
        if (const QString left = m_rtfText[i]->setMessage(doc); !left.isEmpty()) {
            refused += tr("%1 (\u201C%2\u201D)").arg(MessageFiles::fileName(i), left);
            qCWarning(lcBoardText).noquote()
                << MessageFiles::fileName(i) << "holds letters the boards cannot show, left out:" << left;
        }
        if (m_loaded[i] == MessageFiles::Loaded::Unreadable) {
            unreadable += tr("%1 (%2)").arg(MessageFiles::fileName(i), m_readError[i]);
            // An unreadable file leaves its box empty, so the placeholder tells the operator why.
            m_rtfText[i]->setPlaceholderText(
                tr("%1 could not be read and is kept as it is.").arg(MessageFiles::fileName(i)));
        }
        // New text is red in the boards' font until the operator picks another colour.
        QTextCursor c = m_rtfText[i]->textCursor();
        // Putting the cursor at the start and setting the typing format before clearing the
        // document's modified flag makes the first typed character red.
        c.movePosition(QTextCursor::Start);
        m_rtfText[i]->setTextCursor(c);
        QTextCharFormat f;
        f.setForeground(MessageEdit::toQColor(kColours[0].rgb));
        m_rtfText[i]->setCurrentCharFormat(f);
        m_rtfText[i]->document()->setModified(false);
    }
    // Both kinds of problem are joined into one note so neither hides the other.
    QStringList notes;
    if (!unreadable.isEmpty())
        notes += tr("Could not read %1. Such a file is left untouched unless you write a new message in "
                    "its box and agree to replace it.")
                     .arg(unreadable.join(QLatin1String(", ")));
    if (!refused.isEmpty())
        notes += tr("The boards have no letter for what was left out of %1; the file keeps it until the "
                    "messages are saved.")
                     .arg(refused.join(QLatin1String(", ")));
    if (!notes.isEmpty())
        showNote(notes.join(QLatin1Char('\n')));
}

QString frmMsg::note() const
{
    return m_lblNote->text();
}

void frmMsg::showNote(const QString& text)
{
    m_lblNote->setText(text);
}

void frmMsg::makeCurrent(int i)
{
    m_current = i;
    showSelectionColour();
    if (m_previewIndex != i)
        showPreview(i);
}

// Leaves the picker as it is when the selection mixes colours or holds a colour that is not one of
// the three.
void frmMsg::showSelectionColour()
{
    const std::optional<quint32> colour = m_rtfText[m_current]->selectionColour();
    if (!colour)
        return;
    for (int k = 0; k < 3; ++k)
        if (kColours[k].rgb == *colour)
            m_icbColor->setCurrentIndex(k);
}

void frmMsg::applyColour(int item)
{
    // The colour goes to the selection, or with none only to the next typed text; only the first
    // case changes the document, so only it marks the message edited.
    const quint32 rgb = item >= 0 && item < 3 ? kColours[item].rgb : kWhite;
    MessageEdit* box = m_rtfText[m_current];
    QTextCharFormat f;
    f.setForeground(MessageEdit::toQColor(rgb));
    box->mergeCurrentCharFormat(f);
    // A change of colour alone is a change to save.
    if (box->textCursor().hasSelection()) {
        m_modified = true;
        m_edited[m_current] = true;
        showPreview(m_current);
    }
}

void frmMsg::icbColor_Click()
{
    // Focus returns to the box so typing continues in the new colour.
    applyColour(m_icbColor->currentIndex());
    m_rtfText[m_current]->setFocus();
}

// Cycles the picker: from yellow at index 2, (2 + 1) % 3 gives 0, red. m_current is set first so
// the colour goes to the box where F5 was pressed.
void frmMsg::onF5(int i)
{
    m_current = i;
    m_icbColor->setCurrentIndex((m_icbColor->currentIndex() + 1) % 3);
    applyColour(m_icbColor->currentIndex());
}

// Converts the box's message to VNI bytes with a colour list beside them, then to the board stream
// through the table.
QByteArray frmMsg::boardStream(int i) const
{
    QByteArray bytes;
    QList<quint32> colours;
    m_rtfText[i]->message().toVni(bytes, colours);
    return VniText::ConvertRichText(m_table, bytes, colours);
}

// Shows the stream of message i in the preview and updates its room line; a box with an empty
// label is named by its index.
void frmMsg::showPreview(int i)
{
    m_previewIndex = i;
    const QString name = m_lblEdit[i]->text().isEmpty() ? tr("message %1").arg(i) : m_lblEdit[i]->text();
    m_lblPreview->setText(tr("On the guide board (%1):").arg(name));
    m_preview->setStream(boardStream(i));
    showRoom(i);
}

// A negative room is the overflow in bytes: room -7 reads as 7 bytes too long. Otherwise room is
// divided by three for characters, rounding down, so 8 bytes left reads as room for 2 more.
void frmMsg::showRoom(int i)
{
    const QByteArray stream = boardStream(i);
    const int room = GuideText::room(stream);
    const int max = GuideText::kMaxFrameText;
    // A character takes three bytes of board text (a VNI letter is one character on the board), a line
    // break five.
    if (room < 0)
        m_lblRoom->setText(tr("Message %1 is %2 bytes too long for the guide board (%3 of at most %4): it is "
                              "not shown until it is shortened.")
                               .arg(i)
                               .arg(-room)
                               .arg(stream.size())
                               .arg(max));
    else
        m_lblRoom->setText(tr("Message %1: room for %2 more characters on the guide board (%3 of %4 bytes "
                              "used).")
                               .arg(i)
                               .arg(room / 3)
                               .arg(stream.size())
                               .arg(max));
}

QString frmMsg::roomNote() const
{
    return m_lblRoom->text();
}

// Starts from default settings, so a missing file gives defaults without a note. When the file
// reads with problems, the settings returned by fromBytes are still shown, and the file is
// rewritten only when a setting differs.
void frmMsg::loadGuide()
{
    const QString file = QDir(m_dataDir).filePath(QLatin1String(GuideSettings::kFileName));
    m_guide = GuideSettings();
    if (QFileInfo::exists(file)) {
        QByteArray bytes;
        QStringList problems;
        if (AtomicFile::read(file, &bytes, 64 * 1024))
            m_guide = GuideSettings::fromBytes(bytes, &problems);
        else
            problems << tr("cannot be read");
        if (!problems.isEmpty()) {
            // Kept as it is unless the operator changes a setting.
            showNote(tr("%1: %2").arg(QLatin1String(GuideSettings::kFileName),
                                      problems.join(QLatin1String("; "))));
        }
    }
    m_txtGuideAddress->setText(QString::fromLatin1(m_guide.address));
    m_chkGuideCalls->setChecked(m_guide.showCalls);
    m_spnEmptySeconds->setValue(m_guide.emptySeconds);
    m_txtRunDelay->setText(TextCodec::toDisplay(m_guide.runDelay));
    m_txtTurnDelay->setText(TextCodec::toDisplay(m_guide.stepDelay));
}

GuideSettings frmMsg::guideSettings() const
{
    // Starting from the loaded settings keeps any field that has no box here.
    GuideSettings g = m_guide;
    if (const auto address = GuideSettings::boardAddress(m_txtGuideAddress->text().toLatin1()))
        g.address = *address;
    g.showCalls = m_chkGuideCalls->isChecked();
    g.emptySeconds = m_spnEmptySeconds->value();
    g.runDelay = TextCodec::fromDisplay(m_txtRunDelay->text());
    g.stepDelay = TextCodec::fromDisplay(m_txtTurnDelay->text());
    return g;
}

// Writes nothing when the boxes match the loaded settings. m_guide changes only after a successful
// write, so a failed write is tried again at the next save.
bool frmMsg::saveGuide(QString* why)
{
    const GuideSettings g = guideSettings();
    if (g == m_guide)
        return true;
    if (!AtomicFile::write(QDir(m_dataDir).filePath(QLatin1String(GuideSettings::kFileName)), g.toBytes(),
                           why))
        return false;
    m_guide = g;
    return true;
}

void frmMsg::enableShowNow()
{
    // Null entries are the boxes that have no button.
    for (QPushButton* b : m_cmdShow)
        if (b)
            b->setVisible(true);
}

// The save can ask about an unreadable file; when it fails the message is not requested and the
// note names what failed.
void frmMsg::showNow(int i)
{
    // What the board shows is the saved message: the edits go to the file first.
    if (!saveMessages()) {
        showNote(tr("Could not save %1; message %2 is not shown.").arg(m_saveFailure).arg(i));
        return;
    }
    emit showNowRequested(i);
}

void frmMsg::Command1_Click()
{
    showPreview(0);
}

// Only edited boxes whose file was unreadable are asked about; unreadable but untouched files are
// left alone. The first question not yet settled stops the loop, so closeEvent ignores the close
// and the answer closes again.
bool frmMsg::replacementsSettled()
{
    for (int i = 0; i < kCount; ++i) {
        // The program's end waits for nobody: an unreadable file is then kept, as a no keeps it.
        if (m_loaded[i] != MessageFiles::Loaded::Unreadable || !m_edited[i] || m_unloading)
            continue;
        if (!m_replace[i].settled(
                this, m_prompter, Prompter::Kind::Question, windowTitle(),
                tr("%1 could not be read when the editor opened (%2). Replace it with the message now in "
                   "its box?")
                    .arg(MessageFiles::fileName(i), m_readError[i])))
            return false;
    }
    return true;
}

// With only the settings changed, the message loop does not run. Otherwise every readable message
// is written, even an unedited one, while an unreadable file is written only when edited and
// confirmed. Failures are collected, and m_modified stays set unless everything succeeded.
bool frmMsg::saveMessages()
{
    const bool guideChanged = guideSettings() != m_guide;
    if (!m_modified && !guideChanged)
        return true;
    QStringList failed;
    for (int i = 0; i < kCount && m_modified; ++i) {
        const QString name = MessageFiles::fileName(i);
        if (m_loaded[i] == MessageFiles::Loaded::Unreadable) {
            if (!m_edited[i])
                continue;
            // The answer is used once and reset, so a later save asks again.
            const bool replace = m_replace[i].yes();
            m_replace[i].reset();
            if (!replace) {
                if (m_unloading) {
                    m_unloadSaved = false;
                    qCWarning(lcBoardText).noquote()
                        << name
                        << "kept as it is at the program's end: it could not be read and nobody confirmed "
                           "replacing it, so the edit of that message is not saved";
                }
                continue;
            }
        }
        QString why;
        if (MessageFiles::save(path(i), m_rtfText[i]->message(), &why))
            m_loaded[i] = MessageFiles::Loaded::Read;
        else
            failed += tr("%1: %2").arg(name, why);
    }
    QString why;
    if (!saveGuide(&why))
        failed += tr("%1: %2").arg(QLatin1String(GuideSettings::kFileName), why);
    if (failed.isEmpty()) {
        m_modified = false;
        emit saved();
        return true;
    }
    m_saveFailure = failed.join(QLatin1String("; "));
    // During unload no discard question follows, so the failure is shown directly.
    if (m_unloading)
        m_prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                           tr("Could not save %1.").arg(m_saveFailure));
    return false;
}

// The answer may come before ask returns or later. m_askingDiscard tells the callback which case
// it is in: an immediate Cancel leaves closing to closeEvent, and a later one calls close itself.
void frmMsg::askDiscard(const QString& failed)
{
    m_discard = Discard::Asking;
    m_askingDiscard = true;
    // OK, the safe answer (also that of a box closed without a button), keeps the edits; Cancel gives
    // up the edit, so a save that keeps failing never traps the operator in the editor.
    m_prompter.ask(this, Prompter::Kind::Warning, windowTitle(),
                   tr("Could not save %1.\n\nOK keeps the editor open with your edits: close it again to "
                      "retry. Cancel discards the edits and closes the editor; the message files stay as "
                      "they were.")
                       .arg(failed),
                   true, [this](Prompter::Answer answer) {
                       m_discard = answer == Prompter::Answer::Cancel ? Discard::Yes : Discard::None;
                       if (m_discard == Discard::Yes && !m_askingDiscard)
                           close();
                   });
    m_askingDiscard = false;
}

void frmMsg::closeEvent(QCloseEvent* event)
{
    // While the discard question is open, a close is ignored, except at the program's end.
    if (m_discard == Discard::Asking && !m_unloading) {
        event->ignore(); // the question about the failed save is open
        return;
    }
    // Discard closes without saving and resets the state, so a later open of the editor starts
    // clean.
    if (m_discard == Discard::Yes) {
        qCWarning(lcBoardText).noquote()
            << "the message edits were discarded after a failed save:" << m_saveFailure;
        m_modified = false;
        m_discard = Discard::None;
        event->accept();
        return;
    }
    // During unload replacementsSettled asks nothing, so the close goes on to the save.
    if (m_modified && !replacementsSettled()) {
        event->ignore(); // closes again when answered
        return;
    }
    const bool saved = saveMessages();
    // Any failure during unload makes unload return false.
    if (m_unloading)
        m_unloadSaved = m_unloadSaved && saved;
    if (!saved && !m_unloading) {
        askDiscard(m_saveFailure);
        // An immediate Cancel has set Yes, and the recursive call then takes the discard branch
        // and accepts the close.
        if (m_discard == Discard::Yes) { // answered at once
            closeEvent(event);
            return;
        }
        event->ignore();
        return;
    }
    // Not QDialog's handler: it would reject, which here closes again.
    event->accept();
}

void frmMsg::reject()
{
    close(); // Escape closes as the buttons do, saving on the way
}

// close runs closeEvent before returning, so m_unloadSaved holds the save's outcome here.
bool frmMsg::unload()
{
    m_unloading = true;
    m_unloadSaved = true;
    close();
    return m_unloadSaved;
}
