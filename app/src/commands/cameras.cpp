// Cameras: frames, streams and their relay.
#include <fmt/format.h>

#include "cameras/http.hpp"
#include "cameras/rtsp.hpp"
#include "handler_table.hpp"
#include "secret_store.hpp"

namespace corvanto::app::commands {

namespace {

// The stored credential of the camera a request names. The page never sees it: it names the
// camera and the back end reads the secret.
std::expected<std::optional<std::string>, CommandFailure> camera_secret(AppState& state,
                                                                       const std::optional<std::string>& camera) {
  if (!camera) return std::optional<std::string>{};
  auto held = state.secrets().get(cameras::credential_key(*camera));
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  if (!held->has_value() || !(*held)->is_string())
    return std::unexpected(CommandFailure::internal(std::string(cameras::kNoCredential)));
  return std::optional<std::string>((*held)->get<std::string>());
}

}  // namespace

// A failure is the sentence alone, and nothing is logged: a log line could carry the address.
Outcome camera_http(CallContext& call) {
  const auto args = CameraHttpArgs::of(call);
  auto request = records::read<cameras::CameraHttpRequest>(args.request);
  if (!request)
    return std::unexpected(CommandFailure::internal(
        fmt::format("invalid args `request` for command `{}`: {}", call.entry.name, request.error().text())));
  auto secret = camera_secret(call.state, request->secret_of);
  if (!secret) return std::unexpected(std::move(secret.error()));
  auto answer = cameras::request(*request, *secret);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

// The probe reaches only the camera the page names; its password is the camera's stored one.
Outcome camera_rtsp(CallContext& call) {
  const auto args = CameraRtspArgs::of(call);
  auto request = records::read<rtsp::RtspRequest>(args.request);
  if (!request)
    return std::unexpected(CommandFailure::internal(
        fmt::format("invalid args `request` for command `{}`: {}", call.entry.name, request.error().text())));
  auto secret = camera_secret(call.state, request->secret_of);
  if (!secret) return std::unexpected(std::move(secret.error()));
  auto answer = rtsp::request(*request, secret->value_or(""));
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText::of(*answer);
}

}  // namespace corvanto::app::commands
