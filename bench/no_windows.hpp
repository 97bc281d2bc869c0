#pragma once
// The shell of a benchmark that sets a device up through the program's own code: it runs no
// window, so nothing is shown or sent.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell.hpp"

namespace corvanto::bench {

class NoWindows final : public app::Shell {
 public:
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view,
              bool) override {
    return false;
  }
  void emit(std::string_view, const nlohmann::json&, const std::optional<std::string>&) override {}
};

}  // namespace corvanto::bench
