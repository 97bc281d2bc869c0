/*
 * Carries out the update that the last check left pending. update_install holds the install flag
 * for the whole run, while the package is downloaded into memory, verified, and only then put in
 * place; a failure at one step keeps the later ones from starting. The slot is emptied only after
 * success, so a failed install can be tried again without a new check.
 */
#include <fmt/format.h>

#include "updater/image.hpp"
#include "updater/package.hpp"
#include "updater/signature.hpp"
#include "outbound/rows.hpp"
#include "updater/transfer.hpp"
#include "updater/updater.hpp"
#include "util/log.hpp"

namespace corvanto::app::updater {

namespace {

using Json = nlohmann::json;

auto install_log() { return util::logger("corvanto_pos_lib::updater"); }

// What a download says when the package passes the download row's cap, which the client keeps.
static_assert(kMaxPackageBytes == 512u << 20);
constexpr std::string_view kTooLarge = "the package is larger than 512 MiB";

// Holds the install flag for one command; the second install is refused, not queued.
class InstallTurn {
 public:
  // exchange sets the flag and answers its former value in one step, so of two installs starting
  // together just one sees false and takes the turn.
  explicit InstallTurn(UpdaterState& state) : state_(state), taken_(!state.installing.exchange(true)) {}
  ~InstallTurn() {
    // A refused turn leaves the flag alone, since it belongs to the install still running.
    if (taken_) state_.installing.store(false);
  }
  // A copy would lower the flag a second time, possibly during another install's turn.
  InstallTurn(const InstallTurn&) = delete;
  InstallTurn& operator=(const InstallTurn&) = delete;
  bool taken() const { return taken_; }

 private:
  UpdaterState& state_;
  bool taken_;
};

std::expected<PackageBuffer, std::string> download(const PendingUpdate& update,
                                                               const ProgressSink& progress) {
  if (scheme_of(update.url) != "https")
    install_log()->warn("the update download URL {} does not use the `https` protocol", update.url);
  PackageBuffer package(kMaxPackageBytes);
  std::uint64_t downloaded = 0;
  // Stays null in the progress events when the answer's head gives no total.
  Json total = nullptr;
  const auto head = get(
      outbound::rows::kUpdateDownload, update.url, "application/octet-stream",
      {.on_head = [&](const Head& h) -> std::optional<std::string> {
         if (h.total) total = *h.total;
         return std::nullopt;
       },
       .on_piece = [&](std::string_view piece) -> std::optional<std::string> {
         if (!package.append(piece)) return std::string(kTooLarge);
         downloaded += piece.size();
         if (progress) {
           // Progress is only for show: whatever the sink throws is swallowed, and the transfer
           // goes on.
           try {
             progress(Json{{"phase", "downloading"}, {"downloaded", downloaded}, {"total", total}});
           } catch (...) {
             // A window that cannot take the event does not stop the download.
           }
         }
         return std::nullopt;
       },
       .too_large = std::string(kTooLarge)});
  if (!head) return std::unexpected(head.error().description);
  // Whatever body came with an unsuccessful status is dropped here with the buffer and never
  // reaches verification.
  if (head->status < 200 || head->status >= 300)
    return std::unexpected(fmt::format("`Download request failed with status: {}`", status_text(head->status)));
  return package;
}

std::expected<void, std::string> install(const UpdaterConfig& config, std::span<const std::uint8_t> package) {
  if (config.package_kind != "appimage" || !config.image)
    return std::unexpected("this copy does not run from an application image, so it cannot replace itself");
  // Without a configured folder the image's own is used, as replace_image needs one on the image's
  // file system and takes the old image there by a plain rename.
  return replace_image(package, *config.image, config.temp_parent.value_or(config.image->parent_path()));
}

std::expected<void, std::string> download_and_install(const UpdaterConfig& config, const PendingUpdate& update,
                                                      const ProgressSink& progress) {
  auto package = download(update, progress);
  if (!package) return std::unexpected(package.error());
  // Must stay ahead of install(): it covers the same bytes that are installed, so neither the
  // unpacking nor the image on disk sees a package that failed it. The pending version is checked
  // along with the signature.
  if (auto verified = verify_package(config.pubkey, update.signature, package->bytes(), update.version); !verified)
    return verified;
  return install(config, package->bytes());
}

}  // namespace

std::expected<void, std::string> update_install(const UpdaterConfig& config, UpdaterState& state,
                                                const ProgressSink& progress) {
  const auto update = state.pending();
  if (!update) return std::unexpected("no update found by the last check");
  // Lives until the function returns, so the flag is still up while the slot is emptied.
  const InstallTurn turn(state);
  auto done = turn.taken() ? download_and_install(config, *update, progress)
                           : std::unexpected<std::string>("an update is already being installed");
  if (!done) {
    const auto message = fmt::format("update install failed: {}", done.error());
    install_log()->error("{}", message);
    return std::unexpected(message);
  }
  if (progress) {
    try {
      // Sent once the image has been replaced, so no failure message follows it.
      progress(Json{{"phase", "installing"}});
    } catch (...) {
    }
  }
  std::lock_guard lock(state.mutex);
  state.slot.reset();
  return {};
}

}  // namespace corvanto::app::updater
