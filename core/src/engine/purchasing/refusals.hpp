#pragma once
// What the purchasing handlers share inside their folder: the refusal shape and the exact range.
#include <cstdint>
#include <expected>
#include <string>

#include "engine/error.hpp"

namespace corvanto::engine::purchasing {

using Code = records::RejectionCode;

// 2^53 − 1, the largest integer every JSON reader keeps exactly.
inline constexpr std::int64_t kSafe = 9007199254740991;

inline std::unexpected<EngineError> refuse(Code code, std::string message) {
  return std::unexpected(reject(code, std::move(message)));
}
inline std::unexpected<EngineError> refuse(std::string message) {
  return refuse(Code::Invariant, std::move(message));
}

}  // namespace corvanto::engine::purchasing
