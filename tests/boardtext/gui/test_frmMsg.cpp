// The running-message editor: what it loads, saves and refuses, its colours and its board preview.
#include "TestProgram.h"
#include "app/mMain.h"
#include "boardtext/MessageFiles.h"
#include "boardtext/RichText.h"
#include "boardtext/VniText.h"
#include "branch/GuideRunner.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/boardtext/BoardPreview.h"
#include "windows/boardtext/MessageEdit.h"
#include "windows/boardtext/frmMsg.h"
#include "windows/main/MainMenus.h"
#include "windows/main/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Colours as RichText stores them, in hex 0x0000FF, 0x00FF00 and 0x00FFFF. Messages are compared
// against runs built from these values, so they must equal what the editor gives its combo's Red,
// Green and Yellow. The colour-table test below reads \red255\green0\blue0 as Red.
constexpr quint32 kRed = 255, kGreen = 65280, kYellow = 65535;

// Each test gets a fresh temporary directory for the message files, a VNI table parsed from the
// shipped default bytes, and a scripted prompter. The editor is built only by open(), so a test
// can write files first and the editor reads them as it starts.
class MessageEditor : public ::testing::Test
{
protected:
    // Parsed once per test, before the body runs, so every editor opened in that test uses the
    // same character table. A parse failure is reported, but the test still runs.
    MessageEditor() { EXPECT_TRUE(table.parse(VniTable::defaultFileBytes())); }

    frmMsg* open(const QString& dataDir = QString())
    {
        // Reassigning the unique_ptr destroys any earlier editor first, so a test can reopen and
        // see what the last close saved. An empty dataDir means the fixture's temporary directory.
        editor = std::make_unique<frmMsg>(table, dataDir.isEmpty() ? dir.path() : dataDir, prompter);
        editor->show();
        return editor.get();
    }
    // The boxes are found by object name, rtfText_0 to rtfText_4. An index with no such box gives
    // a null pointer, which the callers do not check.
    MessageEdit* box(int i) { return editor->findChild<MessageEdit*>(QStringLiteral("rtfText_%1").arg(i)); }
    // Types as the keyboard does, one key event per character.
    void type(int i, const QString& text)
    {
        // The box gets focus first, as it would under a real keyboard. Each key is then sent
        // straight to the box, so the box's own key handling accepts or refuses every character.
        box(i)->setFocus();
        for (QChar c : text) {
            // A newline goes as Return carrying "\r", which the text edit turns into a line break.
            // Every other character goes as Key_unknown carrying only its text, which the box
            // inserts or filters.
            QKeyEvent press(QEvent::KeyPress, c == QLatin1Char('\n') ? Qt::Key_Return : Qt::Key_unknown,
                            Qt::NoModifier, c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c));
            QApplication::sendEvent(box(i), &press);
        }
    }
    // Sends a key with no text, for keys the box handles by code, such as F5, Escape and Delete.
    void key(int i, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(box(i), &press);
    }
    // The anchor is set at from and the cursor moved to to. Equal positions leave just a cursor
    // with no selection, which select(3, 1, 1) below uses to type at position 1.
    void select(int i, int from, int to)
    {
        QTextCursor c = box(i)->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        box(i)->setTextCursor(c);
    }
    // The combo item is found by its data, not its visible text. The click handler is then called
    // directly, so the colour is applied to the current selection as an operator's pick would
    // apply it.
    void pickColour(const char* name)
    {
        editor->icbColor()->setCurrentIndex(editor->icbColor()->findData(QLatin1String(name)));
        editor->icbColor_Click();
    }
    // The file name comes from MessageFiles, so these tests and the editor agree on where message
    // i is stored.
    QString path(int i) const { return dir.filePath(MessageFiles::fileName(i)); }
    void writeFile(int i, const QByteArray& bytes)
    {
        QFile f(path(i));
        // An ASSERT in a void helper returns only from the helper. If the open fails, the test
        // goes on without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(int i) const
    {
        QFile f(path(i));
        // A missing or unreadable file reads as empty bytes. Tests use this to check that nothing
        // was written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    RichText load(int i) const
    {
        RichText m;
        // The test fails unless the file loads as rich text. On a failure, the returned message
        // holds whatever load left in it.
        EXPECT_EQ(MessageFiles::load(path(i), m), MessageFiles::Loaded::Read);
        return m;
    }
    // Appends one character at a time, each in its run's colour. For example, {{"ab", kRed}, {"c",
    // kGreen}} gives three characters: red, red, green.
    static RichText runs(std::initializer_list<std::pair<QString, quint32>> parts)
    {
        RichText m;
        for (const auto& [text, colour] : parts)
            for (QChar c : text)
                m.append(c, colour);
        return m;
    }

    // Members are destroyed in reverse order, so the editor is destroyed before this directory and
    // its files are removed.
    QTemporaryDir dir;
    VniTable table;
    // Records each question in asked and answers from answers. With holdQuestions set, a question
    // stays open until answerPending gives it a reply, and open() counts the questions still
    // waiting.
    ScriptedPrompter prompter;
    std::unique_ptr<frmMsg> editor;
};
} // namespace

TEST_F(MessageEditor, ShowsItsControlsAsStored)
{
    open();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Message"));
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
              QStringLiteral("CÀI ĐẶT CÁC THÔNG TIN CỦA BẢNG HƯỚNG DẪN"));
    // Boxes 2 and 4 have empty captions.
    const QString captions[] = {QStringLiteral("LÚC KHỞI ĐỘNG"), QStringLiteral("LÚC VẮNG KHÁCH"), QString(),
                                QStringLiteral("KHI HẾT GIỜ GIAO DỊCH"), QString()};
    for (int i = 0; i < frmMsg::kCount; ++i)
        EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("lblEdit_%1").arg(i))->text(), captions[i]);
    QComboBox* combo = editor->icbColor();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Red"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Yellow"));
    // Red is selected at start, and it is the colour new typing gets.
    EXPECT_EQ(combo->currentIndex(), 0);
    for (const char* name : {"cmdOK", "cmdExit", "Command1"})
        EXPECT_NE(editor->findChild<QPushButton*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(editor->findChild<QPushButton*>(QStringLiteral("cmdExit"))->text(), QStringLiteral("&EXIT"));
}

TEST_F(MessageEditor, ClosingWithoutChangesWritesNothing)
{
    writeFile(1, "{\\rtf1 old}");
    open();
    select(1, 0, 3); // looking is no change
    editor->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    // With nothing changed, OK just hides the editor.
    EXPECT_FALSE(editor->isVisible());
    // Only the file written before opening exists, so the close created no other message file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{MessageFiles::fileName(1)});
    EXPECT_EQ(readFile(1), "{\\rtf1 old}");
}

TEST_F(MessageEditor, TypedVietnameseIsSavedInAllFiveFilesInRed)
{
    open();
    // The newline is typed as Return and comes back from the saved file as "\n" inside the red
    // run.
    type(0, QStringLiteral("Xin chào\nQuý khách"));
    EXPECT_TRUE(editor->modified());
    // Exit saves as OK does, and writes all five files, including the four boxes left empty.
    editor->findChild<QPushButton*>(QStringLiteral("cmdExit"))->click();
    for (int i = 0; i < frmMsg::kCount; ++i)
        EXPECT_TRUE(QFile::exists(path(i))) << i;
    EXPECT_EQ(load(0), runs({{QStringLiteral("Xin chào\nQuý khách"), kRed}}));
    EXPECT_TRUE(load(4).text.isEmpty());
    // The file holds the VNI spelling after each Unicode escape.
    EXPECT_TRUE(readFile(0).contains("\\u224\\'61\\'f8"));
}

TEST_F(MessageEditor, RefusesWhatTheBoardCannotShow)
{
    open();
    // Only a and b are kept. € has no VNI spelling, and ~ has no board code in the shipped table;
    // the conversion tests show both becoming spaces on the board. The refusal is written to the
    // note.
    type(2, QStringLiteral("a€~b"));
    EXPECT_EQ(box(2)->toPlainText(), QStringLiteral("ab"));
    EXPECT_TRUE(editor->note().contains(QStringLiteral("~"))) << editor->note().toStdString();
    // A pasted text keeps what the board can show.
    QApplication::clipboard()->setText(QStringLiteral(" ở€\r\nđ"));
    // The pasted text " ở€\r\nđ" arrives as " ở\nđ": € is dropped and CR LF becomes one line
    // break.
    box(2)->moveCursor(QTextCursor::End);
    box(2)->paste();
    EXPECT_EQ(box(2)->toPlainText(), QStringLiteral("ab ở\nđ"));
    EXPECT_TRUE(editor->note().contains(QStringLiteral("€")));
}

// Files from other programs: Vietnamese (Windows-1258) is shown whole; Cyrillic and Chinese letters,
// which no board can show, are left out of the box with a note, as typing them is refused, and the file
// keeps them while nothing is saved.
TEST_F(MessageEditor, LettersTheBoardsCannotShowAreLeftOutOfALoadedFileWithANote)
{
    auto fixture = [](const char* name) {
        // QC_TEST_DATA is a path set at build time, joined here to the fixture name.
        QFile f(QStringLiteral(QC_TEST_DATA "/boardtext/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    writeFile(0, fixture("cp1258.rtf"));
    writeFile(1, fixture("cp1251.rtf"));
    writeFile(2, fixture("cp936.rtf"));
    open();
    // The Windows-1258 file loads whole, and its two runs keep red and green.
    EXPECT_EQ(box(0)->message(), runs({{QStringLiteral("Xin chào quý khách\n"), kRed},
                                       {QStringLiteral("Việt Nam chào"), kGreen}}));
    // What the boards can show stays, in its colour: spaces, the line break, the VNI font's "chào", "OK".
    EXPECT_EQ(box(1)->message(), runs({{QStringLiteral(" \n"), kRed}, {QStringLiteral(" chào"), kGreen}}));
    EXPECT_EQ(box(2)->message(), runs({{QStringLiteral("\n"), kRed}, {QStringLiteral("OK"), kGreen}}));
    const QString note = editor->note();
    // The note lists each file that lost letters, followed by those letters in quotes.
    EXPECT_TRUE(note.contains(QStringLiteral("rtfText1 (\u201CДобрпжалвтьБнк\u201D)"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("rtfText2 (\u201C欢迎光临礍\u201D)"))) << note.toStdString();
    // File 0 lost nothing, so the note does not name it.
    EXPECT_FALSE(note.contains(QStringLiteral("rtfText0")));

    const QByteArray before = readFile(1);
    // With no edit, closing writes nothing, so file 1 still holds the letters its box left out.
    editor->close();
    EXPECT_EQ(readFile(1), before) << "closed without an edit, the file keeps its letters";
}

TEST_F(MessageEditor, AMessageStopsAtTheLengthItsFileHolds)
{
    open();
    RichText full;
    for (qsizetype i = 0; i < Rtf::kMaxChars; ++i)
        full.append(QLatin1Char('x'), kRed);
    // Filled to exactly kMaxChars through setMessage, without the key path that enforces the
    // limit.
    box(4)->setMessage(full);
    box(4)->moveCursor(QTextCursor::End);
    // At the limit both y and the line break are refused, and the note states the limit.
    type(4, QStringLiteral("y\n"));
    EXPECT_EQ(box(4)->message().text.size(), Rtf::kMaxChars);
    EXPECT_TRUE(editor->note().contains(QString::number(Rtf::kMaxChars)));
    // Replacing one selected character keeps the length at kMaxChars, so it is accepted.
    select(4, 0, 1);
    type(4, QStringLiteral("z")); // replacing a character fits
    EXPECT_TRUE(box(4)->message().text.startsWith(QLatin1Char('z')));
}

TEST_F(MessageEditor, F5CyclesTheColoursOfTheSelection)
{
    open();
    type(0, QStringLiteral("abc"));
    // All three characters are selected and red, so the combo shows Red.
    select(0, 0, 3);
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Red"));
    // Each F5 moves the selection on one step, Red to Green to Yellow and back to Red. It
    // recolours every selected character and moves the combo with it.
    key(0, Qt::Key_F5);
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Green"));
    EXPECT_EQ(box(0)->message(), runs({{QStringLiteral("abc"), kGreen}}));
    key(0, Qt::Key_F5);
    EXPECT_EQ(box(0)->message(), runs({{QStringLiteral("abc"), kYellow}}));
    key(0, Qt::Key_F5);
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Red"));
    EXPECT_EQ(box(0)->message(), runs({{QStringLiteral("abc"), kRed}}));
}

TEST_F(MessageEditor, ComboShowsTheSelectionsColourOnlyWhenItIsOneOfTheThree)
{
    // cf1 is red, cf2 green and cf3 blue. So "rr" (positions 0 to 2) is red, "gg" (2 to 4) is
    // green and "bb" (4 to 6) is blue.
    writeFile(3, QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
                            "\\red0\\green0\\blue255;}\\cf1 rr\\cf2 gg\\cf3 bb}"));
    open();
    // Selecting in box 3 makes it the current box, and the all-green selection sets the combo to
    // Green.
    select(3, 2, 4);
    EXPECT_EQ(editor->current(), 3);
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Green"));
    select(3, 0, 3); // red and green: the combo stays
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Green"));
    select(3, 4, 6); // blue is none of the three
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Green"));
    // An all-red selection moves the combo to Red.
    select(3, 0, 2);
    EXPECT_EQ(editor->icbColor()->currentText(), QStringLiteral("Red"));
}

TEST_F(MessageEditor, AColourChangeAloneIsSaved)
{
    open();
    type(1, QStringLiteral("Xin chào"));
    // Closing saves the typed text in red, the starting colour.
    editor->close();
    ASSERT_EQ(load(1), runs({{QStringLiteral("Xin chào"), kRed}}));

    open();
    // A freshly opened editor starts unmodified even though its file has content.
    EXPECT_FALSE(editor->modified());
    // Positions 4 to 8 cover "chào".
    select(1, 4, 8);
    // Recolouring with no typing still counts as a change and is saved on close.
    pickColour("Yellow");
    EXPECT_TRUE(editor->modified());
    key(1, Qt::Key_Escape); // closes as the buttons do
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(load(1), runs({{QStringLiteral("Xin "), kRed}, {QStringLiteral("chào"), kYellow}}));
}

TEST_F(MessageEditor, AFileThatCannotBeReadIsKeptUnlessTheOperatorAgrees)
{
    // Bytes that MessageFiles cannot load as rich text.
    const QByteArray garbage("not rich text \xFF\xFE");
    writeFile(2, garbage);
    writeFile(3, garbage);
    open();
    // The unreadable file 2 is named in the note as soon as the editor opens.
    EXPECT_TRUE(editor->note().contains(MessageFiles::fileName(2)));
    type(0, QStringLiteral("x"));
    type(2, QStringLiteral("new"));
    // Only box 2 was edited over an unreadable file, so only it is asked about. Box 3, unreadable
    // but untouched, is neither asked about nor written.
    prompter.answers = {Prompter::Answer::No};
    editor->close();
    EXPECT_EQ(readFile(2), garbage); // the operator said no
    EXPECT_EQ(readFile(3), garbage); // not touched, not asked
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_TRUE(prompter.asked[0].text.contains(MessageFiles::fileName(2)));
    // The No for file 2 does not stop box 0 from being saved.
    EXPECT_EQ(load(0).text, QStringLiteral("x"));

    open();
    type(3, QStringLiteral("replaced"));
    // In a new editor, file 3 is still unreadable; typing there and answering Yes replaces it.
    prompter.answers = {Prompter::Answer::Yes};
    editor->close();
    EXPECT_EQ(load(3).text, QStringLiteral("replaced"));
}

// Two unreadable files edited: the close asks about one at a time, each answer in its own time, and
// saves nothing until both are answered. At the program's end nobody is asked: the files are kept and
// the end says the edits were not saved.
TEST_F(MessageEditor, TheCloseWaitsForEachAnswerAndTheEndAsksNobody)
{
    const QByteArray garbage("not rich text \xFF\xFE");
    writeFile(2, garbage);
    writeFile(3, garbage);
    // Each question stays open until answerPending is called, so the test can look at the editor
    // between answers.
    prompter.holdQuestions = true;
    open();
    type(0, QStringLiteral("x"));
    type(2, QStringLiteral("two"));
    type(3, QStringLiteral("three"));
    // The close only starts the questions and returns with the editor still shown.
    editor->close();
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(prompter.open(), 1u);
    EXPECT_TRUE(prompter.asked.back().text.contains(MessageFiles::fileName(2)));
    // Answering about file 2 opens the question about file 3, so only one is open at a time.
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::No));
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(prompter.open(), 1u);
    EXPECT_TRUE(prompter.asked.back().text.contains(MessageFiles::fileName(3)));
    EXPECT_TRUE(readFile(0).isEmpty()) << "nothing saved while a question is open";
    // After the last answer everything is saved together and the editor closes: file 0 and file 3
    // are written, and file 2 is kept because of the No.
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::Yes));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(load(0).text, QStringLiteral("x"));
    EXPECT_EQ(readFile(2), garbage);
    EXPECT_EQ(load(3).text, QStringLiteral("three"));
    EXPECT_EQ(prompter.asked.size(), 2u);

    writeFile(4, garbage);
    open();
    type(4, QStringLiteral("four"));
    // unload is the program's end path. It returns false for the unsaved edit, hides the editor
    // without asking anything, and leaves the unreadable file 4 as it was.
    EXPECT_FALSE(editor->unload());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(prompter.open(), 0u);
    EXPECT_EQ(prompter.asked.size(), 2u);
    EXPECT_EQ(readFile(4), garbage);
}

TEST_F(MessageEditor, AFailedSaveIsReportedAndTheEditsStayOpen)
{
    // A data directory that does not exist, so every save in it fails.
    const QString missing = dir.filePath(QStringLiteral("not-yet"));
    open(missing);
    type(4, QStringLiteral("giữ"));
    // The failed save gives a warning that names rtfText0, although box 4 holds the typing, since
    // an empty box's file is written too. The editor stays open and modified.
    editor->close();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->modified());
    ASSERT_FALSE(prompter.asked.empty());
    EXPECT_EQ(prompter.asked.back().kind, Prompter::Kind::Warning);
    EXPECT_TRUE(prompter.asked.back().text.contains(QStringLiteral("rtfText0")));

    // Once the directory exists, the same close succeeds and rtfText4 reads back as "giữ".
    ASSERT_TRUE(QDir().mkpath(missing));
    editor->close();
    EXPECT_FALSE(editor->isVisible());
    RichText m;
    EXPECT_EQ(MessageFiles::load(QDir(missing).filePath(QStringLiteral("rtfText4")), m),
              MessageFiles::Loaded::Read);
    EXPECT_EQ(m.text, QStringLiteral("giữ"));
}

// A save that keeps failing must not trap the operator: the failure offers to give the edits up.
// OK (and a box closed without a button) keeps them to retry; Cancel closes without writing.
TEST_F(MessageEditor, AFailingSaveOffersToDiscardTheEditsAndClose)
{
    const QString missing = dir.filePath(QStringLiteral("gone"));
    prompter.holdQuestions = true;
    open(missing);
    type(1, QStringLiteral("xin"));
    // The first failing close asks one question. Its text names rtfText1 and offers Cancel to
    // discard the edits.
    editor->close();
    ASSERT_EQ(prompter.open(), 1u);
    const ScriptedPrompter::Asked asked = prompter.asked.back();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("rtfText1"))) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("Cancel discards the edits")));
    editor->close(); // refused while the box is open, and asks nothing more
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(prompter.open(), 1u);

    // OK keeps the edits: the editor stays open and modified, ready to retry.
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::Ok));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->modified());

    editor->close(); // still failing: asked again
    ASSERT_EQ(prompter.open(), 1u);
    // QC_SCREENSHOT_DIR is set at build time and created here if needed. The test does not check
    // the result of saving the image.
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    editor->grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMsg-save-failed.png"));
    {
        // The box as the operator sees it (offscreen the prompter only logs it).
        QMessageBox box(QMessageBox::Warning, asked.title, asked.text, QMessageBox::Ok | QMessageBox::Cancel);
        box.show();
        box.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMsg-save-failed-box.png"));
    }
    // Cancel closes without writing, so the missing directory is still not created.
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::Cancel));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Opened again, the editor saves as before.
    ASSERT_TRUE(QDir().mkpath(missing));
    // A new editor carries nothing of the discarded edits. With the directory present, its close
    // saves without any question.
    open(missing);
    type(1, QStringLiteral("ok"));
    editor->close();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(prompter.open(), 0u);
    RichText m;
    EXPECT_EQ(MessageFiles::load(QDir(missing).filePath(QStringLiteral("rtfText1")), m),
              MessageFiles::Loaded::Read);
    EXPECT_EQ(m.text, QStringLiteral("ok"));
}

TEST_F(MessageEditor, PreviewShowsTheBoardStream)
{
    open();
    // Typing in box 1 makes it the box the preview follows.
    type(1, QStringLiteral("Ở"));
    EXPECT_EQ(editor->previewIndex(), 1);
    type(0, QStringLiteral("Vào"));
    select(0, 1, 3);
    pickColour("Green");
    // Command1 previews the current box, which is box 0 after typing there.
    editor->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(editor->previewIndex(), 0);
    // V in red; "ào" in green: a with grave is board code 29 in the shipped table.
    EXPECT_EQ(editor->boardStream(0), QByteArray("21V22\x1D"
                                                 "22o") +
                                          QByteArray(3, '\0'));
    // One cell per character, with the same colour numbers as the stream. The two-byte VNI letter
    // is a single glyph.
    const QList<BoardPreview::Cell>& cells = editor->preview()->cells();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0].glyph, QStringLiteral("V"));
    EXPECT_EQ(cells[0].colour, 1);
    EXPECT_EQ(cells[1].glyph, QStringLiteral("à"));
    EXPECT_EQ(cells[1].colour, 2);
}

TEST(MessageMenu, SetMessageOpensTheEditorWithoutPasswordAndShutdownSaves)
{
    TestProgram program;
    mMain& app = *program.main;
    const QTemporaryDir& dir = program.dir;
    // Starts the whole program on its own temporary directory; the test stops if start-up fails.
    ASSERT_TRUE(app.Main());
    frmMain* w = app.mainWindow();
    QAction* item = w->menus().action(QStringLiteral("nSetMessage"));
    ASSERT_NE(item, nullptr);
    // refresh updates which menu items are enabled before the item is triggered.
    w->menus().refresh();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // The editor is found by name among the main window's open windows. It opens modeless, with no
    // password prompt.
    auto* editor = qobject_cast<frmMsg*>(w->windows().existing(QStringLiteral("frmMsg")));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(w->passwordPrompt(), nullptr);

    auto* box = editor->findChild<MessageEdit*>(QStringLiteral("rtfText_0"));
    box->setFocus();
    // One typed ạ is enough to leave an unsaved edit.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ạ"));
    QApplication::sendEvent(box, &press);
    // Closing the main window ends the program. Running the deferred deletes lets its shutdown
    // finish, and the shutdown writes the edited rtfText0.
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("rtfText0"))));
}

TEST_F(MessageEditor, PreviewDrawsEachCharacterInItsLedColour)
{
    // Written as rich text before opening: box 0 has three colours over two lines.
    writeFile(0, Rtf::write(runs({{QStringLiteral("Xin chào "), kRed},
                                  {QStringLiteral("Quý Khách"), kGreen},
                                  {QStringLiteral("\nTRÂN TRỌNG ĐÓN TIẾP"), kYellow}})));
    writeFile(1, Rtf::write(runs(
                     {{QStringLiteral("Vui lòng "), kGreen}, {QStringLiteral("chờ đến lượt"), kYellow}})));
    writeFile(3, Rtf::write(runs({{QStringLiteral("Hết giờ giao dịch"), kRed},
                                  {QStringLiteral(" - hẹn gặp lại"), kGreen}})));
    open();
    // 900 pixels wide, so the strip shows a long stretch of the message.
    editor->resize(900, editor->sizeHint().height());
    editor->Command1_Click();
    BoardPreview* preview = editor->preview();
    // Stopping the scroll holds the offset still, so the grab below shows a fixed frame.
    preview->setRunning(false);
    preview->setOffset(preview->width() - 8); // the start of the message at the left edge
    QApplication::processEvents();

    // Every colour of the message is lit somewhere on the strip.
    const QImage strip = preview->grab().toImage();
    // Scans every pixel for an exact match with the LED colour; one match anywhere counts.
    auto lit = [&strip](const QColor& want) {
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (strip.pixelColor(x, y) == want)
                    return true;
        return false;
    };
    // LED colours 1 and 2 use the same numbering as the board stream, red and green.
    EXPECT_TRUE(lit(BoardPreview::ledColour(1)));
    EXPECT_TRUE(lit(BoardPreview::ledColour(2)));

    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    editor->grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMsg.png"));
    preview->setOffset(preview->width() + 420); // further along: the second line has come in
    preview->grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMsg-preview.png"));
}

TEST(MessageMenu, AMessageThatCannotBeWrittenAtExitFailsTheExit)
{
    TestProgram program;
    mMain& app = *program.main;
    ASSERT_TRUE(app.Main());
    frmMain* w = app.mainWindow();
    w->menus().refresh();
    w->menus().action(QStringLiteral("nSetMessage"))->trigger();
    auto* editor = qobject_cast<frmMsg*>(w->windows().existing(QStringLiteral("frmMsg")));
    ASSERT_NE(editor, nullptr);
    auto* box = editor->findChild<MessageEdit*>(QStringLiteral("rtfText_0"));
    box->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(box, &press);
    // The file cannot be replaced now: a directory has taken its place.
    const QString path = program.dir.filePath(QStringLiteral("rtfText0"));
    ASSERT_TRUE(QDir().mkdir(path));
    // At shutdown the save of rtfText0 fails because a directory has the file's name. The
    // directory stays, and the program's exit code is 1.
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(app.exitCode(), 1);
}

TEST_F(MessageEditor, AMessageStopsAtWhatOneBoardFrameCarriesWithANoteOfTheRoomLeft)
{
    // 243 bytes of board text: three per character (a VNI letter is one character on the board), five for
    // a line break, three NULs at the end; so 80 characters fill the frame.
    const QString e = QString(QChar(0x1EC7)); // ệ, two bytes in VNI
    // In the "a line break costs more" row, 39 x's cost 117 bytes, the break 5, another 39 x's
    // 117, and the end 3, for 242. A fortieth x would need 245, so it is refused and 79 characters
    // stay.
    const struct
    {
        const char* what;
        QString typed;
        qsizetype kept;
        const char* room; // in the room note
        bool refused;
    } cases[] = {
        {"under the limit", QString(79, QLatin1Char('x')), 79, "room for 1 more", false},
        {"at the limit", QString(80, QLatin1Char('x')), 80, "room for 0 more", false},
        {"over it", QString(81, QLatin1Char('x')), 80, "room for 0 more", true},
        {"VNI letters at the limit", e.repeated(80), 80, "room for 0 more", false},
        {"VNI letters over it", e.repeated(82), 80, "room for 0 more", true},
        {"a line break costs more",
         QString(39, QLatin1Char('x')) + QLatin1Char('\n') + QString(40, QLatin1Char('x')), 79, "(242 of 243",
         true},
    };
    // Each case opens a new editor, so every case starts from an empty box 2.
    for (const auto& c : cases) {
        open();
        type(2, c.typed);
        // kept counts characters, not bytes, so 80 two-byte ệ letters count as 80.
        EXPECT_EQ(box(2)->message().text.size(), c.kept) << c.what;
        EXPECT_TRUE(editor->roomNote().contains(QLatin1String(c.room)))
            << c.what << ": " << editor->roomNote().toStdString();
        EXPECT_EQ(editor->note().contains(QStringLiteral("takes no more")), c.refused) << c.what;
        // However much is typed, the board stream never passes one frame's 243 bytes.
        EXPECT_LE(editor->boardStream(2).size(), 243) << c.what;
    }

    // A paste is cut to what fits.
    open();
    // 100 pasted characters are cut to the 80 that fit, with no refusal of the whole paste.
    QApplication::clipboard()->setText(QString(100, QLatin1Char('p')));
    box(1)->setFocus();
    box(1)->paste();
    EXPECT_EQ(box(1)->message().text.size(), 80);
}

TEST_F(MessageEditor, AMessageTooLongFromAFileIsNotedAndMayBeShortenedButNotLengthened)
{
    RichText longer;
    for (int i = 0; i < 90; ++i)
        longer.append(QLatin1Char('x'), kRed);
    // Saved straight through MessageFiles, which allows more than the editor does. 90 characters
    // cost 90×3+3 = 273 bytes, 30 over 243.
    ASSERT_TRUE(MessageFiles::save(path(3), longer));
    open();
    select(3, 0, 1);
    EXPECT_TRUE(editor->roomNote().contains(QStringLiteral("30 bytes too long")))
        << editor->roomNote().toStdString();
    // Typing at a bare cursor would lengthen the message, so y is refused and the length stays 90.
    select(3, 1, 1);
    type(3, QStringLiteral("y"));
    EXPECT_EQ(box(3)->message().text.size(), 90) << "not made longer";
    select(3, 0, 1);
    type(3, QStringLiteral("z")); // replacing a character is no longer
    EXPECT_TRUE(box(3)->message().text.startsWith(QLatin1Char('z')));
    // Deleting 20 leaves 70 characters, 70×3+3 = 213 bytes. That leaves 30 bytes, room for 10
    // more.
    select(3, 0, 20);
    key(3, Qt::Key_Delete);
    EXPECT_TRUE(editor->roomNote().contains(QStringLiteral("room for 10 more")))
        << editor->roomNote().toStdString();
}

TEST_F(MessageEditor, TheGuideBoardsSettingsAreStoredBesideTheMessages)
{
    open();
    auto* address = editor->findChild<QLineEdit*>(QStringLiteral("txtGuideAddress"));
    auto* calls = editor->findChild<QCheckBox*>(QStringLiteral("chkGuideCalls"));
    ASSERT_TRUE(address && calls);
    // With no guide.txt, the defaults show: address 0004 and the calls shown.
    EXPECT_EQ(address->text(), QStringLiteral("0004"));
    EXPECT_TRUE(calls->isChecked());
    address->setText(QStringLiteral("1a"));
    calls->setChecked(false);
    editor->findChild<QLineEdit*>(QStringLiteral("txtRunDelay"))->setText(QStringLiteral("5"));
    editor->findChild<QLineEdit*>(QStringLiteral("txtTurnDelay"))->setText(QStringLiteral("2"));
    int saved = 0;
    // Counts the saved signal; one close must emit it once.
    QObject::connect(editor.get(), &frmMsg::saved, [&saved] { ++saved; });
    editor->close();
    EXPECT_EQ(saved, 1);
    QFile f(dir.filePath(QStringLiteral("guide.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Five CRLF lines: the quoted address, padded to four digits and upper-cased; the calls flag
    // as 0 or 1; the empty-hall seconds, still at 30; and the quoted run and turn delays.
    EXPECT_EQ(f.readAll(), QByteArray("\"001A\"\r\n0\r\n30\r\n\"5\"\r\n\"2\"\r\n"));
    EXPECT_FALSE(QFile::exists(path(0))) << "the messages were not edited";

    open();
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("txtGuideAddress"))->text(),
              QStringLiteral("001A"));
    EXPECT_FALSE(editor->findChild<QCheckBox*>(QStringLiteral("chkGuideCalls"))->isChecked());
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("txtRunDelay"))->text(), QStringLiteral("5"));
    // A board of the calls is no guide board: the stored address stays.
    editor->findChild<QLineEdit*>(QStringLiteral("txtGuideAddress"))->setText(QStringLiteral("3"));
    // "3" pads to 0003, which boardAddress refuses, so the settings keep the last valid address.
    EXPECT_EQ(editor->guideSettings().address, "001A");
}

TEST_F(MessageEditor, ShowNowSavesTheMessageAndAsksForIt)
{
    open();
    auto* show2 = editor->findChild<QPushButton*>(QStringLiteral("cmdShow_2"));
    ASSERT_NE(show2, nullptr);
    // The show buttons exist but are hidden until enableShowNow is called.
    EXPECT_FALSE(show2->isVisible()) << "only beside a running hall";
    editor->enableShowNow();
    EXPECT_TRUE(show2->isVisible());
    EXPECT_NE(editor->findChild<QPushButton*>(QStringLiteral("cmdShow_4")), nullptr);
    std::vector<int> asked;
    QObject::connect(editor.get(), &frmMsg::showNowRequested, [&asked](int i) { asked.push_back(i); });
    type(2, QStringLiteral("Quầy 3 tạm nghỉ"));
    // The click writes box 2's file before it emits showNowRequested with index 2.
    show2->click();
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(load(2).text, QStringLiteral("Quầy 3 tạm nghỉ")) << "saved before it is shown";

    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    editor->grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMsg-guide.png"));
}

TEST(MessageMenu, ASavedMessageTakesEffectOnTheRunningGuideBoardAtOnce)
{
    TestProgram program;
    mMain& app = *program.main;
    ASSERT_TRUE(app.Main());
    frmMain* w = app.mainWindow();
    // Before any edit, the guide has no stream for message 0.
    EXPECT_TRUE(app.branch().guide().streamOf(0).isEmpty());
    w->menus().refresh();
    w->menus().action(QStringLiteral("nSetMessage"))->trigger();
    auto* editor = qobject_cast<frmMsg*>(w->windows().existing(QStringLiteral("frmMsg")));
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor->findChild<QPushButton*>(QStringLiteral("cmdShow_2")), nullptr);
    // In the running program the show buttons are enabled, unlike in a bare editor.
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("cmdShow_2"))->isVisibleTo(editor));
    auto* box = editor->findChild<MessageEdit*>(QStringLiteral("rtfText_0"));
    box->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ạ"));
    QApplication::sendEvent(box, &press);
    // Closing the editor saves the message, and the guide takes message 0's new stream at once.
    editor->close();
    // "2", red, board code 126 (ạ), then the three NULs.
    EXPECT_EQ(app.branch().guide().streamOf(0), QByteArray("21\x7E\0\0\0", 6));
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
