#include "runtime/device_model.hpp"

#include <limits.h>
#include <unistd.h>

#include "util/utf8.hpp"

namespace corvanto::app::runtime {

std::optional<std::string> device_model() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  std::string model(util::utf8::trim(util::utf8::lossy(name)));
  if (model.empty()) return std::nullopt;
  return model;
}

}  // namespace corvanto::app::runtime
