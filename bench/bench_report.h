#pragma once
// What the benchmark programs share around their own summary reporters.
#include <benchmark/benchmark.h>

#include <vector>

namespace lumiflic::bench {

// A run's adjusted real time in microseconds, whatever unit it was reported in.
inline double MicrosecondsOf(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond  ? 1e3
                                      : run.time_unit == benchmark::kNanosecond ? 1e-3
                                                                                : 1.0);
}

// Console output as usual; besides, each run measured (not failed, not an
// aggregate of repetitions) goes to Take with its time, for the summary each
// program prints at the end.
class SummaryReporterBase : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      Take(run, MicrosecondsOf(run));
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  virtual void Take(const Run& run, double us) = 0;
};

// The programs' main: takes Google Benchmark's options, registers the benchmarks and
// runs those selected through `reporter`.
inline int RunBenchmarks(int argc, char** argv, void (*registerAll)(),
                         benchmark::BenchmarkReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace lumiflic::bench
