#pragma once

#include <QByteArray>
#include <QStringList>

#include <array>

// The four title lines of a ticket (two above the number, two below) and the choice of printer.
struct TitleSettings
{
    static constexpr int kLines = 4;
    std::array<QByteArray, kLines> txtTitle{}; // Header, Header2, bottom1, bottom2
    quint8 chkPrint = 0;                       // the dispenser prints from its stored layout
    quint8 chkLPT = 0;                         // tickets go to the parallel-port printer

    static constexpr int kValues = kLines + 2;
    // problems, when given, receives what is wrong with the file (nothing for a sound one).
    static TitleSettings fromBytes(const QByteArray& content, QStringList* problems = nullptr);
    QByteArray toBytes() const;
};
