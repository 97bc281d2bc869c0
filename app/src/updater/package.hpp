#pragma once
// The downloaded package, held in one run of address space reserved up to the largest package
// taken: pages become memory only as bytes arrive, and nothing is ever copied to grow it, so a
// download without a length needs no more memory than its bytes.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace corvanto::app::updater {

class PackageBuffer {
 public:
  explicit PackageBuffer(std::size_t capacity) : capacity_(capacity) {
    void* p = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("no address space for the update package");
    data_ = static_cast<std::uint8_t*>(p);
  }
  ~PackageBuffer() {
    if (data_) ::munmap(data_, capacity_);
  }
  PackageBuffer(PackageBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(other.size_), capacity_(other.capacity_) {}
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;
  PackageBuffer& operator=(PackageBuffer&&) = delete;

  // False, taking nothing, when the piece would pass the capacity.
  bool append(std::string_view piece) {
    if (piece.size() > capacity_ - size_) return false;
    std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    return true;
  }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

}  // namespace corvanto::app::updater
