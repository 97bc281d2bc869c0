#pragma once
// The menu, the image cache and the kiosk media store on the main terminal: a part of the Engine
// (`Engine::cache()`). The menu and the image cache are written only here, under the engine lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"

namespace corvanto::media {
class MediaStore;  // media/store.hpp
}

namespace corvanto::engine {

class CatalogCache : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // Stores a brand's menu in the catalog cache, rebuilds the index when needed and records
  // "catalog.updated", all in one transaction; no events when the menu did not change. The
  // event names the actor, or "system" for none.
  Result<std::vector<records::Event>> update_catalog(std::string_view brand, std::string_view etag,
                                                     std::string_view payload,
                                                     const std::optional<std::string>& actor = std::nullopt);
  // The image cache's writers; the renditions are made before the lock is taken.
  Result<void> cache_image(std::string_view url, std::string_view content_type,
                           std::span<const std::uint8_t> bytes);
  Result<bool> delete_image(std::string_view url);
  Result<std::int64_t> prune_images(const std::vector<std::string>& keep);
  // The kiosk media store the LAN media route reads through; the first store set stays.
  void set_media_store(media::MediaStore store);
  std::shared_ptr<const media::MediaStore> media_store() const;

 private:
  std::atomic<std::shared_ptr<const media::MediaStore>> media_store_;
};

}  // namespace corvanto::engine
