// corvanto_fake_printer PORT DIR [STATUS_HEX] [QUESTION_HEX=REPLY_HEX …] [--dpi=N]: a test printer
// on 127.0.0.1:PORT (0: any free port, written to DIR/port) that writes each connection, when its
// peer closes it, to DIR/conn-N.bin, its transcript to DIR/conn-N.txt and what its paper would show
// as pictures: DIR/conn-N-raster-K.png for each ESC/POS image, DIR/conn-N-roll-K.png for each cut
// roll, DIR/conn-N-label-K.png for each TSPL or ZPL label (TSPL read at --dpi, default 203). With
// STATUS_HEX it answers every DLE EOT question with those bytes; each QUESTION=REPLY pair answers a
// connection whose bytes end with QUESTION (the identity's GS I n, a label language's probe).
// It runs until it is sent SIGTERM or SIGINT.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "fake_printer.hpp"
#include "pictures.hpp"

namespace {
volatile std::sig_atomic_t stopping = 0;
void on_signal(int) { stopping = 1; }

corvanto::tools::Bytes hex_bytes(const std::string& hex) {
  corvanto::tools::Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void write_file(const std::string& path, const corvanto::tools::Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  using namespace corvanto::tools;
  if (argc < 3) {
    std::cerr << "usage: corvanto_fake_printer PORT DIR [STATUS_HEX] [QUESTION_HEX=REPLY_HEX ...] [--dpi=N]\n";
    return 2;
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  const std::string dir = argv[2];
  FakePrinter printer(static_cast<std::uint16_t>(std::stoi(argv[1])));
  int dpi = 203;
  for (int a = 3; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.starts_with("--dpi=")) {
      dpi = std::stoi(arg.substr(6));
    } else if (const auto eq = arg.find('='); eq != std::string::npos) {
      printer.answer(hex_bytes(arg.substr(0, eq)), hex_bytes(arg.substr(eq + 1)));
    } else {
      for (std::uint8_t n = 1; n <= 4; ++n) printer.answer({0x10, 0x04, n}, hex_bytes(arg));
    }
  }
  printer.on_closed([&](std::size_t index, const Bytes& bytes) {
    const std::string base = dir + "/conn-" + std::to_string(index);
    write_file(base + ".bin.part", bytes);
    std::ofstream text(base + ".txt");
    for (const auto& line : transcript(bytes)) text << line << '\n';
    text.close();
    if (is_tspl(bytes) || is_zpl(bytes)) {
      const auto labels = is_tspl(bytes) ? tspl_labels(bytes, dpi) : zpl_labels(bytes);
      if (labels)
        for (std::size_t k = 0; k < labels->size(); ++k) write_file(base + "-label-" + std::to_string(k) + ".png", png((*labels)[k].picture));
    } else {
      const auto images = rasters(bytes);
      for (std::size_t k = 0; k < images.size(); ++k) write_file(base + "-raster-" + std::to_string(k) + ".png", png(images[k]));
      const auto paper = rolls(bytes);
      for (std::size_t k = 0; k < paper.size(); ++k) write_file(base + "-roll-" + std::to_string(k) + ".png", png(paper[k]));
    }
    // The .bin appears last: a test that sees it finds everything else written.
    std::rename((base + ".bin.part").c_str(), (base + ".bin").c_str());
  });
  {
    std::ofstream(dir + "/port.part") << printer.port() << '\n';
    std::rename((dir + "/port.part").c_str(), (dir + "/port").c_str());
  }
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
