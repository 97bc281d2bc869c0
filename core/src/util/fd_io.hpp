#pragma once
// A whole buffer written to a blocking descriptor: a write a signal interrupts is made again, and a
// short one goes on from where it stopped. Nothing is called after the write that fails, so errno
// still says why when the caller looks.
#include <cstddef>
#include <expected>

namespace corvanto::util {

// Every byte written, or what stopped it: the failed write's errno, 0 when a write took nothing.
std::expected<void, int> write_all(int fd, const void* data, std::size_t size);

}  // namespace corvanto::util
