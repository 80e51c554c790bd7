// encode_benchmark.cpp -- Encode and EncodeDateTimeStr per output character, against the bare dependent square-root chain
//
// Each output of a pass waits for the previous one through a square root, so
// the floor is that chain's latency. SqrtChain measures one step of it; every
// benchmark reports its time per output character (per_char), and a last
// table gives each one's per_char as a multiple of SqrtChain's (the best of
// the repetitions when run with --benchmark_repetitions=N).
#include <benchmark/benchmark.h>
#include <math.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "kelvane.h"

namespace {

const uint32_t CHAIN_STEPS = 4096;

// One step: a square root of the previous result plus a seed-sized number.
// On x86 an empty asm claims x in an SSE register each step, so the loop is an
// add and a square root; DoNotOptimize would move x through another register
// or memory on every step and lengthen the chain it measures.
double RunSqrtChain(double x) {
    for (uint32_t i = 0; i < CHAIN_STEPS; ++i) {
        x = sqrt(x + 1.0e12);
#if defined(__SSE2__)
        __asm__ volatile("" : "+x"(x));
#else
        benchmark::DoNotOptimize(x);
#endif
    }
    return x;
}

void ReportPerCharacter(benchmark::State &state, double characters) {
    state.counters["per_char"] = benchmark::Counter(characters * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The console table, then each benchmark's time per character against one step of the chain.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto found = run.counters.find("per_char");
            if (run.run_type != Run::RT_Iteration || found == run.counters.end()) continue;
            // With --benchmark_repetitions, the best repetition of each: the least disturbed by other load.
            const auto known = perCharacter_.find(run.benchmark_name());
            if (known == perCharacter_.end() || found->second.value < known->second)
                perCharacter_[run.benchmark_name()] = found->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto chain = perCharacter_.find("SqrtChain");
        if (chain == perCharacter_.end()) return;
        printf("\n%-22s %12s %14s\n", "Benchmark", "ns/char", "x SqrtChain");
        for (const auto &entry : perCharacter_)
            printf("%-22s %12.2f %14.2f\n", entry.first.c_str(), entry.second * 1e9, entry.second / chain->second);
    }

private:
    std::map<std::string, double> perCharacter_;
};

void SqrtChain(benchmark::State &state) {
    double x = 2.0;
    for (auto _ : state) x = RunSqrtChain(x);
    ReportPerCharacter(state, CHAIN_STEPS);
}
BENCHMARK(SqrtChain);

void EncodeText(benchmark::State &state) {
    const uint32_t length = static_cast<uint32_t>(state.range(0));
    const std::string text = "Kelvane Setup Library, registered to A. N. Example, 2026";
    std::vector<char> out(length + 1);
    uint32_t first = 271828;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Encode(out.data(), text.c_str(), length, first, 314159));
        benchmark::ClobberMemory();
        first = (first + 1) % KELVANE_KEY_LIMIT;
    }
    ReportPerCharacter(state, length);
}
BENCHMARK(EncodeText)->Arg(8)->Arg(64)->Arg(4096);

void EncodeTime(benchmark::State &state) {
    const uint8_t time[16] = {0xEA, 0x07, 12, 0, 5, 0, 18, 0, 11, 0, 20, 0, 33, 0, 0xC9, 0x01};
    char out[KELVANE_TIMESTAMP_SIZE];
    uint32_t first = 271828;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeDateTimeStr(out, first, 314159, time));
        benchmark::ClobberMemory();
        first = (first + 1) % KELVANE_KEY_LIMIT;
    }
    ReportPerCharacter(state, 32);
}
BENCHMARK(EncodeTime);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
