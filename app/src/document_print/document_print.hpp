#pragma once
// Office documents go to the operating system's printers: a PDF is written into the data
// folder's private print spool and handed to "lp" (or "lpr"). The spool also keeps short-lived
// print assets (pictures prepared for a receipt printer) that pages name by path.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanto::app::document_print {

inline constexpr std::int64_t kJobAge = 900;
inline constexpr std::int64_t kAssetAge = 86400;

std::expected<void, std::string> print_pdf_bytes(const std::filesystem::path& data_dir, std::span<const std::uint8_t> pdf,
                                                 const std::optional<std::string>& queue, const std::string& title,
                                                 const std::optional<std::string>& media);

std::expected<std::filesystem::path, std::string> spool_asset(const std::filesystem::path& data_dir,
                                                              const std::string& name,
                                                              std::span<const std::uint8_t> bytes);

// The bytes of a print asset spool_asset wrote: `path` names a plain file directly in the spool's
// assets folder, read without following a link. Anything else, there or not, is one refusal
// that tells nothing about the path: "the picture is not one prepared for printing".
inline constexpr std::size_t kAssetLargest = 16u << 20;
std::expected<std::vector<std::uint8_t>, std::string> read_spooled_asset(const std::filesystem::path& data_dir,
                                                                         const std::string& path);

// Deletes the plain files older than `max_age_seconds` (exactly that age is kept); never fails.
void sweep_older_than(const std::filesystem::path& folder, std::int64_t max_age_seconds);

// "raster-" + the FNV-1a 64 hash of the bytes in 16 hex digits + ".png".
std::string raster_asset_name(std::span<const std::uint8_t> bytes);
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes);

}  // namespace corvanto::app::document_print
