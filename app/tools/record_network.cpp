// The screens beside the till, the venue network, cameras, updates and offline orders.
#include "cameras/http.hpp"
#include "cameras/restreamer.hpp"
#include "cameras/rtsp.hpp"
#include "cameras/stills.hpp"
#include "cameras/stream_plan.hpp"
#include "commands/intake.hpp"
#include "commands/screens.hpp"
#include "discovery/discovery.hpp"
#include "engine/devices/devices.hpp"
#include "engine/split/split.hpp"
#include "engine/streams.hpp"
#include "network_facts/diagnosis.hpp"
#include "offline/views.hpp"
#include "probe/probe.hpp"
#include "queries/usage_facts.hpp"
#include "runtime/lan.hpp"
#include "runtime/replica.hpp"
#include "telemetry.hpp"
#include "updater/updater.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Passes the walk the records for screens, LAN, cameras, updates and offline orders; the camera,
// RTSP and stream requests go in as arguments and the rest as answers, so an Input form is asked
// for only on those three.
void network_records(RecordWalk& walk) {
  walk.record<engine::split::OrderTypeChangePreview>(false);
  walk.record<engine::DisplayFocus>(false);
  walk.record<engine::DisplayScroll>(false);
  walk.record<engine::DisplayShowing>(false);
  walk.record<app::commands::SubmitOutcome>(false);
  walk.record<app::commands::SecondScreenInfo>(false);
  walk.record<app::commands::IntakeEnrolled>(false);
  walk.record<app::commands::IntakeSessionAnswer>(false);
  walk.record<app::runtime::MasterInfo>(false);
  walk.record<app::runtime::LanStatus>(false);
  walk.record<app::runtime::AgentStatus>(false);
  walk.record<app::network_facts::LanDiagnosis>(false);
  // The plain and Input forms can differ in a single key: one that is neither required nor
  // defaulted but is always written comes out as "key:" in the plain type, since the answer
  // carries it, and as "key?:" in the Input type, since the sender may omit it.
  walk.record<cameras::CameraHttpRequest>(true);
  walk.record<cameras::CameraHttpResponse>(false);
  walk.record<rtsp::RtspRequest>(true);
  walk.record<rtsp::RtspResponse>(false);
  walk.record<restreamer::StreamRequest>(true);
  walk.record<restreamer::RestreamerStatus>(false);
  walk.record<cameras::CameraFrame>(false);
  walk.record<cameras::CameraStreamPlan>(false);
  walk.record<app::discovery::DiscoveredMaster>(false);
  walk.record<engine::ConnectedDevice>(false);
  walk.record<probe::ProbedMaster>(false);
  walk.record<app::telemetry::InstallIdentity>(false);
  walk.record<app::updater::UpdateCheck>(false);
  walk.record<queries::Sizes>(false);
  // A record nested in a listed one is declared when the walk reaches it, so it needs a row of its
  // own only to get its own samples.
  walk.record<offline::OfflineOrderView>(false);
}

}  // namespace corvanto::tools
