// The machine's own floor for tick jitter: a bare loop that sleeps to an
// absolute deadline every 20 ms, with no toolkit and no work. No program on
// this machine can tick more evenly than this, so a tick jitter figure is
// read against it: where this loop misses a goal too, the machine is the
// cause. Prints the intervals' deviations from 20 ms, and the intervals
// themselves, as JSON:
//   bench_wakefloor SECONDS

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    constexpr long long kPeriod = 20000000; // ns
    const auto count = static_cast<std::size_t>(seconds * 1e9 / kPeriod);
    std::vector<long long> stamps;
    stamps.reserve(count + 1);
    long long deadline = NowNs() + kPeriod;
    for (std::size_t i = 0; i <= count; ++i, deadline += kPeriod) {
        const timespec at{static_cast<time_t>(deadline / 1000000000LL), static_cast<long>(deadline % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) { }
        stamps.push_back(NowNs());
    }
    std::vector<double> jitter;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        jitter.push_back(std::fabs((stamps[i] - stamps[i - 1] - kPeriod) / 1e6));
    std::sort(jitter.begin(), jitter.end());
    // Nearest rank, as the driver computes it for the programs' ticks.
    const auto rank = [&](double p) {
        const auto r = static_cast<std::size_t>(std::ceil(p / 100 * jitter.size()));
        return jitter[std::clamp<std::size_t>(r, 1, jitter.size()) - 1];
    };
    std::printf("{\"intervals\":%zu,\"jitter_p50\":%.6f,\"jitter_p99\":%.6f,\"jitter_max\":%.6f", jitter.size(),
                rank(50), rank(99), jitter.back());
    // Every interval as well, in order, for the picture of their distribution.
    std::printf(",\"intervals_ms\":[");
    for (std::size_t i = 1; i < stamps.size(); ++i)
        std::printf("%s%.6f", i > 1 ? "," : "", (stamps[i] - stamps[i - 1]) / 1e6);
    std::printf("]}\n");
    return 0;
}
