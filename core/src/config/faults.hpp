#pragma once
// What a lenient reader leaves out or replaces by a default. Readers of stored settings pass no
// sink and carry on; the strict check of a write passes one and refuses with the first fault.
#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

namespace corvanto::config {

class Faults {
 public:
  template <class... Args>
  void note(fmt::format_string<Args...> format, Args&&... args) {
    if (!first_) first_ = fmt::format(format, std::forward<Args>(args)...);
  }
  const std::optional<std::string>& first() const { return first_; }

 private:
  std::optional<std::string> first_;
};

// Notes a fault when there is a sink.
template <class... Args>
void note(Faults* faults, fmt::format_string<Args...> format, Args&&... args) {
  if (faults) faults->note(format, std::forward<Args>(args)...);
}

}  // namespace corvanto::config
