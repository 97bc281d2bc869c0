#pragma once
// One visitor out of several lambdas, for std::visit.

namespace corvanto::util {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace corvanto::util
