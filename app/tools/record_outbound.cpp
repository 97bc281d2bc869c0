// What goes out of the venue: the revenue service's documents, e-mail and the shelf labels.
#include "email/relay.hpp"
#include "email/smtp.hpp"
#include "picture_fetch.hpp"
#include "engine/streams.hpp"
#include "queries/label_reads.hpp"
#include "records/b2b.hpp"
#include "records/email.hpp"
#include "shelf_labels/cloud_login.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Registers what the venue sends out and the answers it gets back, running second in the walk, so
// its samples are numbered after those of the device records.
void outbound_records(RecordWalk& walk) {
  // True marks a record that a command takes: its Input form is declared beside the plain one, and
  // a key not marked required may be left out of it. Sample mode ignores the flag and checks the
  // plain form alone.
  walk.record<records::B2bEnqueueRequest>(true);
  walk.record<records::B2bDocumentFilter>(true);
  walk.record<records::B2bAnswerRequest>(true);
  walk.record<records::B2bDocumentRow>(false);
  walk.record<records::B2bHistoryEntry>(false);
  walk.record<records::B2bSellerCount>(false);
  walk.record<records::B2bAnswerRow>(false);
  walk.record<records::EmailEnqueueRequest>(true);
  walk.record<records::EmailOutboxFilter>(true);
  walk.record<records::EmailOutboxRow>(false);
  walk.record<records::EmailOutboxJob>(false);
  walk.record<app::email::EmailHttpRequest>(true);
  walk.record<app::email::EmailHttpResponse>(false);
  walk.record<app::email::SmtpConfig>(true);
  walk.record<app::email::SmtpMessage>(true);
  walk.record<app::email::SmtpSendResult>(false);
  walk.record<queries::ShelfLabelBinding>(false);
  walk.record<engine::ShelfLabelStanding>(false);
  walk.record<engine::IntakeListingsStanding>(false);
  walk.record<engine::ShelfLabelLocateAnswer>(false);
  walk.record<app::shelf_labels::CloudSession>(false);
  walk.record<app::FetchedPicture>(false);
}

}  // namespace corvanto::tools
