/*
 * Declares, at compile time, how five storage types appear as JSON: four records and one set of
 * named values. Each describe() overload is picked by the Tag of its type and returns a
 * description, without touching any data. A record pairs each JSON key with a pointer to the
 * member that holds it. Renaming a member without updating its pointer therefore stops the build,
 * while a changed key still compiles and shows only where the JSON is compared.
 */
#pragma once
// Descriptions of answers whose JSON is written by hand where they are kept, so that their
// TypeScript types come from the same walk as every described record. An app test holds each
// description to the hand-written form.
#include "records/codec.hpp"
#include "storage/stats.hpp"

namespace corvanto::records {

constexpr auto describe(Tag<storage::StorageSize>) {
  using S = storage::StorageSize;
  return record<S>("StorageSize", skip_unknown, field("dbBytes", &S::db_bytes), field("walBytes", &S::wal_bytes),
                   field("totalBytes", &S::total_bytes), field("reclaimableBytes", &S::reclaimable_bytes));
}

constexpr auto describe(Tag<storage::ContentBytes>) {
  using C = storage::ContentBytes;
  return record<C>("ContentBytes", skip_unknown, field("logBytes", &C::log_bytes),
                   field("imagesBytes", &C::images_bytes), field("catalogBytes", &C::catalog_bytes),
                   field("closeQueueBytes", &C::close_queue_bytes));
}

constexpr auto describe(Tag<storage::DatabaseCounts>) {
  using C = storage::DatabaseCounts;
  return record<C>("DatabaseCounts", skip_unknown, field("events", &C::events), field("orders", &C::orders),
                   field("tenders", &C::tenders), field("registerSessions", &C::register_sessions),
                   field("staff", &C::staff), field("activeDevices", &C::active_devices),
                   field("cachedImages", &C::cached_images), field("pendingCloses", &C::pending_closes),
                   field("pendingOfflineCommands", &C::pending_offline_commands),
                   field("openOrders", &C::open_orders), field("openRegisterSessions", &C::open_register_sessions));
}

constexpr auto describe(Tag<storage::AgeBasis>) {
  // Unlike the record fields, these names are listed without the enumerators they stand for, so
  // the compiler cannot notice two of them being exchanged here.
  return variants<storage::AgeBasis>("created", "first_activity", "unused");
}

constexpr auto describe(Tag<storage::DatabaseStats>) {
  using D = storage::DatabaseStats;
  // The keys size, content, counts and ageBasis sit beside the plain facts about the file, so the
  // answer is nested and not one flat list.
  return record<D>("DatabaseStats", skip_unknown, field("dbFile", &D::db_file), field("size", &D::size),
                   field("content", &D::content), field("counts", &D::counts), field("ageBasis", &D::age_basis),
                   field("since", &D::since), field("lastEventAt", &D::last_event_at),
                   field("firstBusinessDate", &D::first_business_date),
                   field("lastBusinessDate", &D::last_business_date), field("epoch", &D::epoch),
                   field("schemaAppVersion", &D::schema_app_version));
}

}  // namespace corvanto::records
