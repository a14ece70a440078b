// A long job on the real device path (the daily report): a pipe read slowly stands in for a printer whose
// buffer is full. The job goes out whole off the caller's thread, however long it takes; a printer that
// goes away or takes nothing ends it with what went out; a ticket meanwhile is refused, not mixed in.
#include "platform/LinePrinter.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
struct Outcome
{
    bool ended = false;
    LinePrinter::Result result = LinePrinter::Result::Failed;
    qsizetype written = -1;
    std::vector<qsizetype> progress;
    bool onCallersThread = true;
};

class LongPrintTest : public ::testing::Test
{
protected:
    LongPrintTest()
    {
        fifo = QFile::encodeName(dir.filePath(QStringLiteral("lp")));
        EXPECT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    }
    ~LongPrintTest() override
    {
        stop = true;
        if (reader.joinable())
            reader.join();
    }
    // Reads the pipe in chunks with a pause after each until told to stop or limit bytes were read.
    void readSlowly(qsizetype chunk, std::chrono::milliseconds pause, qsizetype limit = -1)
    {
        readerFd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(readerFd, 0);
        reader = std::thread([this, chunk, pause, limit] {
            QByteArray buffer(int(chunk), '\0');
            while (!stop && (limit < 0 || read.size() < limit)) {
                const qsizetype want = limit < 0 ? chunk : std::min(chunk, limit - read.size());
                const ssize_t n = ::read(readerFd, buffer.data(), size_t(want));
                if (n > 0) {
                    read += buffer.left(int(n));
                    readBytes = read.size();
                }
                std::this_thread::sleep_for(pause);
            }
            ::close(readerFd);
        });
    }
    LinePrinter::Result start(LinePrinter& lpt, const QByteArray& job, Outcome& out)
    {
        const auto mine = std::this_thread::get_id();
        return lpt.printLong(
            job, &context,
            [&out, mine](qsizetype written) {
                out.progress.push_back(written);
                out.onCallersThread = out.onCallersThread && std::this_thread::get_id() == mine;
            },
            [&out, mine](LinePrinter::Result result, qsizetype written) {
                out.ended = true;
                out.result = result;
                out.written = written;
                out.onCallersThread = out.onCallersThread && std::this_thread::get_id() == mine;
            });
    }
    static bool waitFor(const Outcome& out, std::chrono::milliseconds limit)
    {
        return waitUntil([&] { return out.ended; }, limit);
    }

    QTemporaryDir dir;
    QByteArray fifo;
    QObject context;
    int readerFd = -1;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::atomic<qsizetype> readBytes{0};
    QByteArray read; // the reader's own until it is joined
};

QByteArray report(qsizetype size)
{
    QByteArray b;
    b.reserve(size);
    for (qsizetype i = 0; b.size() < size; ++i)
        b += "| " + QByteArray::number(i).rightJustified(4, '0') + "--17:30:00    04/12/26---0042;\r\n";
    return b.left(size);
}
} // namespace

TEST_F(LongPrintTest, ASlowPrinterGetsTheWholeJobWhereTheTicketLimitGivesUp)
{
    // Several times the pipe's buffer, taken at about 1 MB/s: far longer than a ticket's write limit.
    const QByteArray job = report(600 * 1024);
    readSlowly(8 * 1024, 8ms);
    DeviceLinePrinter lpt(QFile::decodeName(fifo));
    EXPECT_EQ(lpt.print(job), LinePrinter::Result::Busy); // the ticket's short write cannot take it
    // What that attempt left in the pipe is read away first; the report's bytes follow it.
    QThread::msleep(200);
    const qsizetype skip = readBytes;

    Outcome out;
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(start(lpt, job, out), LinePrinter::Result::Ok);
    EXPECT_LT(t.elapsed(), 100); // the caller does not wait for the printer
    EXPECT_TRUE(lpt.longJobUnderway());
    EXPECT_EQ(lpt.print("a ticket"), LinePrinter::Result::Busy); // never mixed into the report
    ASSERT_TRUE(waitFor(out, 20s));
    EXPECT_EQ(out.result, LinePrinter::Result::Ok);
    EXPECT_EQ(out.written, job.size());
    EXPECT_FALSE(out.progress.empty());
    EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end()));
    EXPECT_TRUE(out.onCallersThread);
    EXPECT_FALSE(lpt.longJobUnderway());
    // The pipe still holds the end of the job: the reader takes it before it is stopped.
    QDeadlineTimer drained(5s);
    while (readBytes < skip + job.size() && !drained.hasExpired())
        QThread::msleep(10);
    stop = true;
    reader.join();
    EXPECT_EQ(read.mid(skip), job);
}

TEST_F(LongPrintTest, APrinterThatGoesAwayOrTakesNothingEndsItWithWhatWentOut)
{
    const QByteArray job = report(400 * 1024);
    // The reader goes away after 100 KB: the pipe's end, as a printer unplugged.
    readSlowly(4 * 1024, 2ms, 100 * 1024);
    {
        DeviceLinePrinter lpt(QFile::decodeName(fifo));
        Outcome out;
        ASSERT_EQ(start(lpt, job, out), LinePrinter::Result::Ok);
        ASSERT_TRUE(waitFor(out, 20s));
        EXPECT_EQ(out.result, LinePrinter::Result::Missing);
        EXPECT_GE(out.written, 100 * 1024);
        EXPECT_LT(out.written, job.size());
    }
    reader.join();

    // A reader that never reads: given up after the stall limit, with the pipe's buffer written.
    readerFd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readerFd, 0);
    DeviceLinePrinter stalled(QFile::decodeName(fifo), DeviceLinePrinter::kWriteLimit, 500ms);
    Outcome out;
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(start(stalled, job, out), LinePrinter::Result::Ok);
    ASSERT_TRUE(waitFor(out, 10s));
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_EQ(out.result, LinePrinter::Result::Busy);
    EXPECT_GT(out.written, 0);
    EXPECT_LT(out.written, job.size());

    // A printer that is not there: nothing starts, and no end is told.
    DeviceLinePrinter missing(dir.filePath(QStringLiteral("nolp")));
    Outcome none;
    EXPECT_EQ(start(missing, job, none), LinePrinter::Result::Missing);
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.ended);
    ::close(readerFd);
}

TEST_F(LongPrintTest, EndingTheProgramStopsAJobUnderWay)
{
    readerFd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readerFd, 0);
    Outcome out;
    QElapsedTimer t;
    t.start();
    {
        DeviceLinePrinter lpt(QFile::decodeName(fifo));
        ASSERT_EQ(start(lpt, report(400 * 1024), out), LinePrinter::Result::Ok);
        QThread::msleep(50);
    } // the printer goes with the program: its thread is stopped and joined
    EXPECT_LT(t.elapsed(), 2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(out.ended); // nobody is left to tell
    ::close(readerFd);
}
