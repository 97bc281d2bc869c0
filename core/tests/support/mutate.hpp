// Random damage to a stored text, for property tests of readers: one to five inserts, overwrites,
// deletions or cuts, with characters from `interesting` (the reader's own syntax) or any byte.
#pragma once

#include <cstddef>
#include <string>

#include <rapidcheck.h>

namespace corvanto::support {

inline std::string mutated(std::string text, const std::string& interesting) {
  const int mutations = *rc::gen::inRange(1, 6);
  for (int i = 0; i < mutations; ++i) {
    const std::size_t at = *rc::gen::inRange<std::size_t>(0, text.size() + 1);
    const char c = *rc::gen::oneOf(rc::gen::arbitrary<char>(), rc::gen::elementOf(interesting));
    switch (*rc::gen::inRange(0, 4)) {
      case 0: text.insert(at, 1, c); break;
      case 1:
        if (at < text.size()) text[at] = c;
        break;
      case 2:
        if (at < text.size()) text.erase(at, 1);
        break;
      default: text.resize(at);
    }
  }
  return text;
}

}  // namespace corvanto::support
