#pragma once
// Processor time for the benchmarks' ratios: a read measured against a plain pass over the same
// rows, both in this thread's CPU seconds so that other work on a shared machine does not count.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

namespace corvanto::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Mean processor seconds of `work` over `reps` runs.
inline double mean_seconds(std::int64_t reps, const std::function<void()>& work) {
  const double start = cpu_seconds();
  for (std::int64_t i = 0; i < reps; ++i) work();
  return (cpu_seconds() - start) / static_cast<double>(reps);
}

// Runs the read under the benchmark and the plain pass as many times beside it; the counters
// carry the plain pass's mean and the ratio.
inline void against(benchmark::State& state, const std::function<void()>& read,
                    const std::function<void()>& plain) {
  std::int64_t n = 0;
  const double start = cpu_seconds();
  for (auto _ : state) {
    read();
    ++n;
  }
  const double read_mean = (cpu_seconds() - start) / static_cast<double>(n);
  const double plain_mean = mean_seconds(n, plain);
  state.counters["plain_us"] = plain_mean * 1e6;
  state.counters["vs_plain"] = read_mean / plain_mean;
}

}  // namespace corvanto::bench
