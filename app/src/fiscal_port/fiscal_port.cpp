#include "fiscal_port/fiscal_port.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace corvanto::app::fiscal_port {

namespace {

using Clock = std::chrono::steady_clock;

std::string open_failure(const std::string& path, const serial::PortError& error) {
  switch (error.kind) {
    case serial::PortError::Kind::no_device:
      return fmt::format("no device at {} — check the cable, and that the device is switched on", path);
    case serial::PortError::Kind::permission_denied:
      return fmt::format(
          "no permission to open {} — this user must be in the serial group (dialout on Debian/Ubuntu, uucp on "
          "Arch/Manjaro), and the session restarted",
          path);
    case serial::PortError::Kind::other: break;
  }
  return fmt::format("could not open {}: {}", path, error.text);
}

std::string not_open(const std::string& path) { return fmt::format("fiscal port {} is not open", path); }

constexpr std::uint8_t kStart = 0x01, kPostamble = 0x05, kEnd = 0x03, kOpenFiscal = 0x30;
constexpr std::size_t kMaxData = 200;
constexpr std::uint32_t kLastSequence = 95, kLastOperator = 30;

}  // namespace

std::expected<void, std::string> open(FiscalPortState& state, const std::string& path, std::uint32_t baud) {
  auto ports = state.ports.lock();
  if (const auto found = ports->find(path); found != ports->end()) {
    if (found->second.baud == baud) return {};
    ports->erase(found);  // closes it before the new open
  }
  auto port = serial::Port::open(path, baud);
  if (!port) return std::unexpected(open_failure(path, port.error()));
  port->discard_pending();
  ports->insert_or_assign(path, OpenPort{baud, std::move(*port)});
  return {};
}

std::expected<void, std::string> write(FiscalPortState& state, const std::string& path,
                                       std::span<const std::uint8_t> bytes) {
  auto ports = state.ports.lock();
  const auto found = ports->find(path);
  if (found == ports->end()) return std::unexpected(not_open(path));
  if (auto written = found->second.port.write_all(bytes); !written)
    return std::unexpected(fmt::format("writing to {} failed: {}", path, written.error().text));
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read(FiscalPortState& state, const std::string& path,
                                                           std::uint64_t timeout_ms) {
  auto ports = state.ports.lock();
  const auto found = ports->find(path);
  if (found == ports->end()) return std::unexpected(not_open(path));
  serial::Port& port = found->second.port;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> answer;
  std::uint8_t buffer[512];
  Clock::time_point last_byte{};
  for (;;) {
    const auto n = port.read(buffer, sizeof buffer, state.timings.read_wait);
    if (!n) return std::unexpected(fmt::format("reading from {} failed: {}", path, n.error().text));
    const auto now = Clock::now();
    if (*n > 0) {
      answer.insert(answer.end(), buffer, buffer + *n);
      last_byte = now;
      continue;
    }
    if (answer.empty() ? now >= deadline : now - last_byte >= state.timings.quiet) break;
  }
  return answer;
}

void close(FiscalPortState& state, const std::string& path) {
  auto ports = state.ports.lock();
  ports->erase(path);
}

FiscalPortState& process_ports() {
  static FiscalPortState ports;
  return ports;
}

std::expected<std::vector<std::uint8_t>, std::string> open_receipt_frame(std::uint32_t sequence,
                                                                          std::uint32_t operator_number,
                                                                          std::string_view password) {
  if (sequence > kLastSequence) return std::unexpected(fmt::format("sequence out of range: {}", sequence));
  if (operator_number < 1 || operator_number > kLastOperator)
    return std::unexpected(fmt::format("operator number out of range: {}", operator_number));
  // Never the password itself in a message: these texts reach the page.
  for (unsigned char c : password)
    if (c < 0x20 || c == ',' || c == 0x7f)
      return std::unexpected(std::string("the operator password holds a character the register cannot take"));
  const std::string data = fmt::format("{},{}", operator_number, password);
  if (data.size() > kMaxData) return std::unexpected(std::string("the operator password is too long for the register"));

  std::vector<std::uint8_t> body;
  body.push_back(static_cast<std::uint8_t>(0x24 + data.size()));
  body.push_back(static_cast<std::uint8_t>(0x20 + sequence));
  body.push_back(kOpenFiscal);
  body.insert(body.end(), data.begin(), data.end());
  body.push_back(kPostamble);
  unsigned sum = 0;
  for (auto b : body) sum = (sum + b) & 0xffff;
  std::vector<std::uint8_t> frame{kStart};
  frame.insert(frame.end(), body.begin(), body.end());
  for (int shift : {12, 8, 4, 0}) frame.push_back(static_cast<std::uint8_t>(((sum >> shift) & 0xf) + 0x30));
  frame.push_back(kEnd);
  return frame;
}

std::string saved_port(std::string_view fiscal_device) {
  auto parsed = nlohmann::json::parse(fiscal_device, nullptr, false);
  if (!parsed.is_object()) return {};
  auto settings = parsed.find("settings");
  if (settings == parsed.end() || !settings->is_object()) return {};
  auto port = settings->find("port");
  return port != settings->end() && port->is_string() ? port->get<std::string>() : std::string();
}

std::string without_password(std::string_view fiscal_device) {
  auto parsed = nlohmann::json::parse(fiscal_device, nullptr, false);
  if (!parsed.is_object()) return std::string(fiscal_device);
  auto settings = parsed.find("settings");
  if (settings == parsed.end() || !settings->is_object() || !settings->contains("operatorPassword"))
    return std::string(fiscal_device);
  settings->erase("operatorPassword");
  return parsed.dump();
}

}  // namespace corvanto::app::fiscal_port
