#pragma once
// The refusal an engine result ended with.
#include <gtest/gtest.h>

#include "engine/error.hpp"
#include "records/rejection.hpp"

namespace corvanto::support {

// Fails the test for a success or for an error that is not a refusal.
template <class T>
records::Rejection refusal_of(const engine::Result<T>& result) {
  if (result) {
    ADD_FAILURE() << "expected a refusal, got success";
    return {};
  }
  if (const auto* refusal = result.error().rejection()) return *refusal;
  ADD_FAILURE() << "expected a refusal, got " << result.error().display();
  return {};
}

}  // namespace corvanto::support
