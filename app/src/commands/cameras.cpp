// Cameras: frames, streams and their relay.
#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>

#include "cameras/http.hpp"
#include "cameras/restreamer.hpp"
#include "cameras/rtsp.hpp"
#include "client/lan_client.hpp"
#include "handler_table.hpp"
#include "runtime/replica.hpp"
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

// Only observes: it never starts the restreamer and never fails.
Outcome camera_stream_status(CallContext& call) {
  const auto args = CameraStreamStatusArgs::of(call);
  return AnswerText::of(restreamer::status(call.state.restreamer, args.base_url));
}

// Registers a camera's stream, starting the local restreamer when no venue address is given. The
// registered source carries the stored credential; no answer or log line does.
Outcome camera_stream_put(CallContext& call) {
  const auto args = CameraStreamPutArgs::of(call);
  auto request = records::read<restreamer::StreamRequest>(args.request);
  if (!request)
    return std::unexpected(CommandFailure::internal(
        fmt::format("invalid args `request` for command `{}`: {}", call.entry.name, request.error().text())));
  auto secret = camera_secret(call.state, request->secret_of);
  if (!secret) return std::unexpected(std::move(secret.error()));
  auto name = restreamer::put_stream(call.state.restreamer, call.state.data_dir, *request, *secret);
  if (!name) return std::unexpected(CommandFailure::internal(std::move(name.error())));
  return AnswerText(*name);
}

// A replica asks its master, which holds the restreamer; a master or a device not set up yet asks
// the restreamer itself.
Outcome camera_stream_answer(CallContext& call) {
  const auto args = CameraStreamAnswerArgs::of(call);
  std::shared_ptr<runtime::ReplicaSide> replica;
  {
    std::shared_lock lock(call.state.runtime_lock);
    replica = replica_side(call.state);
  }
  if (replica) {
    client::Request request;
    request.method = "POST";
    const std::string path = "/v1/camera-stream/" + args.name + "/webrtc";
    request.path = path;
    request.body = args.offer;
    request.headers.emplace_back("Content-Type", "application/sdp");
    request.limit = std::chrono::milliseconds(restreamer::kOfferLimitMs);
    const client::LanClient lan = replica->client;
    const auto exchange =
        client::blocking<client::Exchange>([&]() { return lan.call(std::move(request)); });
    const auto* answered = std::get_if<client::Answered>(&exchange);
    if (!answered)
      return std::unexpected(CommandFailure::internal("the master did not answer: http: no answer from the master"));
    if (answered->status < 200 || answered->status > 299)
      return std::unexpected(CommandFailure::internal(fmt::format(
          "the master did not answer: http: status {} from {}{}", answered->status, lan.master_url(), path)));
    return AnswerText(answered->body);
  }
  auto answer =
      restreamer::webrtc_answer(call.state.restreamer, call.state.data_dir, args.name, args.offer, args.base_url);
  if (!answer) return std::unexpected(CommandFailure::internal(std::move(answer.error())));
  return AnswerText(*answer);
}

}  // namespace corvanto::app::commands
