// The wait estimate's accuracy over simulated days: the share of tickets whose estimate, given when the
// ticket was taken, came within 25 % or 2 minutes of its actual wait. Not a timing: a plain program.
//   bench_waitestimate [DAYS] [SEED] [SIGMA]   (defaults: 20 days, seed 20261213, sigma 0.45)
// SIGMA is the spread of the service times (of their logarithm): the wider, the less any estimate can
// say, since the customers ahead may be quick or slow.

#include "WaitSim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    int days = 20;
    std::uint64_t seed = 20261213;
    // Only plain numbers are ours; scripts/bench may pass benchmark options, which do not apply here.
    if (argc > 1 && std::isdigit(static_cast<unsigned char>(argv[1][0])))
        days = std::max(1, std::atoi(argv[1]));
    if (argc > 2 && std::isdigit(static_cast<unsigned char>(argv[2][0])))
        seed = std::strtoull(argv[2], nullptr, 10);
    double sigma = waitsim::kDefaultSigma;
    if (argc > 3 && std::isdigit(static_cast<unsigned char>(argv[3][0])))
        sigma = std::atof(argv[3]);

    std::vector<waitsim::TicketRecord> tickets;
    const waitsim::Result r = waitsim::simulate(days, seed, &tickets, sigma);
    double sumErr = 0;
    int measured = 0;
    for (const auto& t : tickets)
        if (t.calledS >= 0 && t.estimateS) {
            sumErr += std::abs(*t.estimateS - (t.calledS - t.takenS));
            ++measured;
        }
    std::printf("wait estimate over %d simulated days (seed %llu, service sigma %.2f): %d tickets called, "
                "%d without an estimate\n",
                days, static_cast<unsigned long long>(seed), sigma, r.tickets, r.unknown);
    std::printf("within 25 %% or 2 min of the actual wait: %.1f %% (goal 80 %%); mean error %.0f s\n",
                100.0 * r.share(), measured > 0 ? sumErr / measured : 0.0);
    // A figure, not a verdict: scripts/bench runs every benchmark in one go.
    return 0;
}
