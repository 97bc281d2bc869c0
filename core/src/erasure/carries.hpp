#pragma once
#include <span>

#include "records/command.hpp"

namespace corvanto::erasure {

// True when one of the events erases a customer.
bool carries_erasure(std::span<const records::Event> events);

}  // namespace corvanto::erasure
