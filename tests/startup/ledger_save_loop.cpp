// Saves the day file over and over with changing content until killed; prints "ready" after the first save.
#include "core/NumberLedger.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(QString::fromLocal8Bit(argv[1])));
    for (int i = 0;; ++i) {
        hall.queues.KeyQueue[1].append(QByteArray::number(i % 10000).rightJustified(4, '0'));
        hall.queues.IssueCounter = qint16(i % 30000);
        if (!ledger.SaveNum())
            return 1;
        if (i == 0) {
            puts("ready");
            fflush(stdout);
        }
    }
}
