#pragma once
// The application image put in place of the one this copy runs from. The package is an image, or
// a gzip-compressed tar holding one; the old image waits in a temporary folder on the same file
// system while the new one is written, and goes back when writing fails.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace corvanto::app::updater {

// The image the package holds; else "invalid updater binary format" or "binary for the current
// target not found in the archive".
struct Image {
  std::vector<std::uint8_t> unpacked;  // the archive's entry; empty when the package is the image
  std::span<const std::uint8_t> bytes;
};
std::expected<Image, std::string> image_of(std::span<const std::uint8_t> package);

// Writes the package's image over `image`; the old one is moved to a fresh folder under
// `temp_parent` first, which must be on the image's file system.
std::expected<void, std::string> replace_image(std::span<const std::uint8_t> package, const std::filesystem::path& image,
                                               const std::filesystem::path& temp_parent);

}  // namespace corvanto::app::updater
