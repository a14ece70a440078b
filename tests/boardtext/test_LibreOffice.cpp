// The editor's files in another program: LibreOffice, run headless, converts one to text and HTML and
// must find the same characters and colours; and a file LibreOffice wrote loads in the editor.
#include "boardtext/RichText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
constexpr quint32 kRed = 255, kGreen = 65280, kYellow = 65535;

RichText message()
{
    RichText m;
    auto add = [&m](const QString& s, quint32 colour) {
        for (QChar c : s)
            m.append(c, colour);
    };
    add(QStringLiteral("Xin chào "), kRed);
    add(QStringLiteral("Quý Khách"), kGreen);
    add(QStringLiteral("\nTRÂN TRỌNG ĐÓN TIẾP"), kYellow);
    return m;
}

// Colour of each character other than line breaks, which LibreOffice colours by its paragraph.
QList<quint32> letterColours(const RichText& m)
{
    QList<quint32> out;
    for (qsizetype i = 0; i < m.text.size(); ++i)
        if (m.text[i] != QLatin1Char('\n'))
            out.append(m.colours[i]);
    return out;
}

QByteArray convert(const QString& soffice, const QTemporaryDir& dir, const QString& file, const QString& to)
{
    QProcess p;
    const QString out = dir.filePath(QStringLiteral("out-") + to.section(QLatin1Char(':'), 0, 0));
    QDir().mkpath(out);
    // A profile of its own, so that a LibreOffice the user runs is not disturbed, nor disturbs this.
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"),
             out, file});
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "soffice did not finish converting to " << to.toStdString();
        return {};
    }
    const QString base = QFileInfo(file).completeBaseName();
    const QString ext = to.section(QLatin1Char(':'), 0, 0);
    QFile f(QDir(out).filePath(base + QLatin1Char('.') + ext));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly))
        << "soffice wrote no " << ext.toStdString() << ": " << p.readAllStandardError().toStdString();
    return f.readAll();
}
} // namespace

TEST(LibreOffice, OpensTheEditorsFilesWithTheSameTextAndColours)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed; "
                        "apt-get install libreoffice-writer-nogui to run this check";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rtfText0.rtf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Rtf::write(message()));
    }

    QString text = QString::fromUtf8(convert(soffice, dir, file, QStringLiteral("txt:Text (encoded):UTF8")));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    EXPECT_EQ(text.trimmed(), message().text);

    // In the HTML each run sits in <font color=...>; the colour before each word is the word's.
    QString html = QString::fromUtf8(convert(soffice, dir, file, QStringLiteral("html")));
    html.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const std::pair<QString, QString> words[] = {
        {QStringLiteral("Xin chào"), QStringLiteral("#ff0000")},
        {QStringLiteral("Quý Khách"), QStringLiteral("#00ff00")},
        {QStringLiteral("TRÂN TRỌNG ĐÓN TIẾP"), QStringLiteral("#ffff00")}};
    for (const auto& [word, colour] : words) {
        const qsizetype at = html.indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        const qsizetype c = html.lastIndexOf(QStringLiteral("color=\""), at);
        ASSERT_GE(c, 0) << word.toStdString();
        EXPECT_EQ(html.mid(c + 7, 7).toLower(), colour) << word.toStdString();
    }

    // And back: LibreOffice's own rich text of the message reads as the message.
    RichText back;
    QString why;
    ASSERT_TRUE(Rtf::read(convert(soffice, dir, file, QStringLiteral("rtf")), back, &why))
        << why.toStdString();
    EXPECT_EQ(back.text, message().text);
    EXPECT_EQ(letterColours(back), letterColours(message()));
}

TEST(LibreOffice, ItsRichTextLoads)
{
    // Written by LibreOffice 7.4 from one of the editor's files: style sheet, page styles, Unicode
    // escapes with Windows-1252 fallbacks, colours by index into a table of its own.
    QFile f(QStringLiteral(QC_TEST_DATA "/boardtext/libreoffice_writer.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    RichText m;
    QString why;
    ASSERT_TRUE(Rtf::read(f.readAll(), m, &why)) << why.toStdString();
    EXPECT_EQ(m.text, message().text);
    EXPECT_EQ(letterColours(m), letterColours(message()));
}
