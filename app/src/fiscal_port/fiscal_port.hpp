#pragma once
// The fiscal register's serial port. The page's driver speaks the register's protocol; this side
// only carries its bytes, and keeps each port open between commands in one table that every
// window shares. Each operation holds the table for its whole run, a blocking read included, so
// the commands on fiscal ports run one at a time.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/serial/port.hpp"
#include "util/poison_mutex.hpp"

namespace corvanto::app::fiscal_port {

struct OpenPort {
  std::uint32_t baud = 0;
  serial::Port port;
};

struct Timings {
  std::chrono::milliseconds read_wait{20};  // one read call
  std::chrono::milliseconds quiet{40};      // no byte for this long ends an answer
};

class FiscalPortState {
 public:
  explicit FiscalPortState(Timings timings = {}) : timings(timings) {}
  const Timings timings;
  util::PoisonMutex<std::map<std::string, OpenPort>> ports{
      util::LockRecovery{"fiscal port lock", "corvanto_pos_lib::fiscal_port"}};
};

// The same path at the same speed is left as it is, pending input and all; at another speed it
// is closed and opened anew, and stays closed when that fails.
std::expected<void, std::string> open(FiscalPortState& state, const std::string& path, std::uint32_t baud);
std::expected<void, std::string> write(FiscalPortState& state, const std::string& path,
                                       std::span<const std::uint8_t> bytes);
// Waits up to `timeout_ms` for the first bytes, then takes the rest of their burst: the answer
// ends once no byte has come for the quiet time, however late the burst began.
std::expected<std::vector<std::uint8_t>, std::string> read(FiscalPortState& state, const std::string& path,
                                                           std::uint64_t timeout_ms);
// A path that is not open is closed already.
void close(FiscalPortState& state, const std::string& path);

// The one frame that carries the operator password, "open a fiscal receipt" (0x30, data
// "<operator>,<password>"), built here so that the page's driver never holds the password. The
// framing is the register's: START, length, sequence and command each offset as the protocol
// wants, the data, POSTAMBLE, the byte sum as four nibbles, END. A password that would break the
// frame (a comma, a control byte, past the frame's room) is refused.
std::expected<std::vector<std::uint8_t>, std::string> open_receipt_frame(std::uint32_t sequence,
                                                                          std::uint32_t operator_number,
                                                                          std::string_view password);

// The port named in a stored "fiscal.device" (its settings' "port"), or "" when it names none.
std::string saved_port(std::string_view fiscal_device);
// A stored "fiscal.device" as a page may read it: without an operator password an earlier build
// kept in its settings. Text that is not such a document comes back as it is.
std::string without_password(std::string_view fiscal_device);

FiscalPortState& process_ports();

}  // namespace corvanto::app::fiscal_port
