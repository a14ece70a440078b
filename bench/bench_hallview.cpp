// What the hall view costs: CPU time of the program's model against an idle simulated hall on a
// pseudo-terminal, a minute with the view closed and a minute with it open (offscreen). The difference is
// the view's share. QC_BENCH_SECONDS shortens the minute.
#include "PtyHall.h"
#include "windows/hall/frmHall.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Percent of one core over the next ms of the event loop.
double measure(int ms)
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) * 100.0 / (ms / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));
    const int seconds =
        qEnvironmentVariableIsSet("QC_BENCH_SECONDS") ? qEnvironmentVariableIntValue("QC_BENCH_SECONDS") : 60;

    PtyHall h;
    if (!h.start()) {
        std::fprintf(stderr, "cannot start the simulated hall\n");
        return 1;
    }
    frmHall view(h.sources());
    measure(2000); // the first passes
    const int pollsBefore = h.sim.polls(255);
    const double closed = measure(seconds * 1000);
    view.show();
    view.resize(1366, 708);
    measure(1000);
    const double open = measure(seconds * 1000);
    view.hide();
    const double closedAgain = measure(seconds * 1000 / 4);
    std::printf("idle hall, %d s each (%d polls of dispenser 255 in all)\n", seconds,
                h.sim.polls(255) - pollsBefore);
    std::printf("  view closed:        %.2f %% of one core\n", closed);
    std::printf("  view open:          %.2f %% of one core\n", open);
    std::printf("  closed again:       %.2f %% of one core\n", closedAgain);
    std::printf("  the view's share:   %.2f %% of one core (limit 2 %%)\n", open - closed);
    std::printf("  %s\n", open - closed <= 2.0 ? "within the limit" : "OVER THE LIMIT");
    return 0;
}
