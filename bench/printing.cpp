// A 40-line receipt with a 512-dot logo printed by `printing::print_job` on the project's test
// printer on 127.0.0.1, from the call to the printer holding the last byte, next to a bare
// connect-and-write of the same bytes to the same printer, in one run. The figure "job/bare" is the
// median of the job over the median of the bare write (50 samples each).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_files.hpp"
#include "fake_printer.hpp"
#include "printing.hpp"
#include "util/log.hpp"

using namespace corvanto;
namespace printing = corvanto::app::printing;

namespace {

// Filled by finish() under "job" and "bare" and read by main() after the runs. A missing name
// means that benchmark did not run.
std::map<std::string, double> g_median;

// Draws the logo on the first call and returns the same path afterwards, so libvips is started
// once and the file is written once.
std::string logo_path() {
  static const std::string path = [] {
    VIPS_INIT("bench_printing");
    std::vector<std::uint8_t> raw(512 * 160 * 4);
    for (std::size_t i = 0; i < raw.size(); i += 4) {
      // Every seventh pixel is black. A row of 512 is 73 * 7 + 1 pixels, so the black ones move
      // one column to the left from row to row and form slanting stripes instead of upright ones.
      const std::uint8_t v = (i / 4) % 7 == 0 ? 0 : 255;
      raw[i] = raw[i + 1] = raw[i + 2] = v;
      raw[i + 3] = 255;
    }
    // libvips does not copy this memory: raw has to outlive the image, which is released below
    // before the lambda returns.
    VipsImage* image = vips_image_new_from_memory(raw.data(), raw.size(), 512, 160, 4, VIPS_FORMAT_UCHAR);
    image->Type = VIPS_INTERPRETATION_sRGB;
    const std::string out = (bench::bench_dir() / "logo.png").string();
    // The null pointer ends the list of optional arguments and must stay.
    vips_pngsave(image, out.c_str(), nullptr);
    g_object_unref(image);
    return out;
  }();
  return path;
}

// The logo as the print command hands it over: read from the spool once per job.
printing::Bytes logo_picture() {
  std::ifstream in(logo_path(), std::ios::binary);
  return printing::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes 43 operations: the logo, forty text lines, a feed and a cut. The logo goes in both as a
// path and as the bytes already read from it. Both benchmarks rest on this one receipt, so a
// change here changes both sides alike.
std::vector<printing::PrintOp> receipt() {
  std::vector<printing::PrintOp> ops{printing::ImageOp{logo_path(), 512, logo_picture()}};
  for (int i = 0; i < 40; ++i) {
    char line[64];
    // Item 12 prints 12 * 3 = 36 and 12 % 100 = 12, that is 36.12; the fixed widths keep the lines
    // equally long.
    std::snprintf(line, sizeof line, "Item %02d                                 %5d.%02d", i, i * 3, i % 100);
    ops.push_back(printing::TextOp{line, false, std::nullopt, std::nullopt});
  }
  ops.push_back(printing::FeedOp{4});
  ops.push_back(printing::CutOp{});
  return ops;
}

// The bytes the job sends, taken once from a print buffer.
const printing::Bytes& job_bytes() {
  // Printed once into memory and kept. The bare write sends these bytes and the job's output is
  // compared with them, which ties the two figures to the same data.
  static const printing::Bytes bytes = [] {
    auto [printer, buffer] = printing::buffer_printer();
    (void)printing::stage_and_print(printer, receipt());
    return buffer->take();
  }();
  return bytes;
}

// Sorts the caller's samples in place and takes the one at size / 2: with 50 samples that is index
// 25, the 26th smallest. It needs at least one sample.
void finish(benchmark::State& state, const std::string& name, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  g_median[name] = micros[micros.size() / 2];
  state.counters["p50_us"] = micros[micros.size() / 2];
}

void BM_PrintJob(benchmark::State& state) {
  tools::FakePrinter printer;
  const printing::PrinterTarget target = printing::NetworkTarget{"127.0.0.1", printer.port()};
  // Built before the loop, so drawing the logo and reading its file do not count in the job's
  // time.
  const auto ops = receipt();
  std::vector<double> micros;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!printing::print_job(target, ops)) state.SkipWithError("the job failed");
    // The count rises by one per job, so each round waits for its own connection. Without the wait
    // the clock would stop while bytes were still on their way.
    printer.wait_closed(++n);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // Compares the last connection, outside the timed part.
  if (printer.connections().back() != job_bytes()) state.SkipWithError("the printer got other bytes");
  finish(state, "job", micros);
}

void BM_BareWrite(benchmark::State& state) {
  tools::FakePrinter printer;
  // Fetched before the loop: the first call prints the whole receipt into memory, which must not
  // fall into a sample.
  const auto& bytes = job_bytes();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(printer.port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<double> micros;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) state.SkipWithError("no connection");
    // A send may take just part of the data, so the loop goes on from the first byte not yet
    // taken.
    for (std::size_t at = 0; at < bytes.size();) {
      // With this flag a connection closed by the printer gives an error here instead of a signal
      // that would end the process.
      const ssize_t w = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    ::close(fd);
    // Must follow the close above, since the printer sees the end of the connection through it.
    printer.wait_closed(++n);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  finish(state, "bare", micros);
}

}  // namespace

BENCHMARK(BM_BareWrite)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrintJob)->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  util::logger("corvanto_pos::printing")->set_level(spdlog::level::err);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A filter on the command line can leave one side out; then there is no ratio to print.
  if (g_median.count("job") && g_median.count("bare"))
    std::printf("print_job median %.0f us; bare connect-and-write median %.0f us; job/bare = %.2f\n", g_median["job"],
                g_median["bare"], g_median["job"] / g_median["bare"]);
  // With an error code the removal reports a failure there instead of throwing, so leftover files
  // do not spoil a finished run.
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
}
