// corvanto_fake_printer PORT DIR [STATUS_HEX]: a test printer on 127.0.0.1:PORT (0: any free
// port, written to DIR/port) that writes each connection, when its peer closes it, to
// DIR/conn-N.bin and its transcript to DIR/conn-N.txt. With STATUS_HEX it answers every DLE EOT
// question with those bytes. It runs until it is sent SIGTERM or SIGINT.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "fake_printer.hpp"

namespace {
volatile std::sig_atomic_t stopping = 0;
void on_signal(int) { stopping = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: corvanto_fake_printer PORT DIR [STATUS_HEX]\n";
    return 2;
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  const std::string dir = argv[2];
  corvanto::tools::FakePrinter printer(static_cast<std::uint16_t>(std::stoi(argv[1])));
  if (argc > 3) {
    corvanto::tools::Bytes reply;
    const std::string hex = argv[3];
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) reply.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    for (std::uint8_t n = 1; n <= 4; ++n) printer.answer({0x10, 0x04, n}, reply);
  }
  printer.on_closed([&](std::size_t index, const corvanto::tools::Bytes& bytes) {
    const std::string base = dir + "/conn-" + std::to_string(index);
    std::ofstream(base + ".bin.part", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
    std::ofstream text(base + ".txt");
    for (const auto& line : corvanto::tools::transcript(bytes)) text << line << '\n';
    text.close();
    std::rename((base + ".bin.part").c_str(), (base + ".bin").c_str());
  });
  {
    std::ofstream(dir + "/port.part") << printer.port() << '\n';
    std::rename((dir + "/port.part").c_str(), (dir + "/port").c_str());
  }
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
