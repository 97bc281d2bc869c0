#pragma once
// What the engine's staff, role and roster operations take and give (they are members of
// `Engine`, defined in engine/staff.cpp). They run on the main terminal only, each under one
// hold of the engine lock: the checks, the writes of the `staff` table or of the settings
// "permissions" and "permissions.preserved", and the event that records them ("staff.updated"
// or "config.updated") commit in one transaction, so a refusal or a failure leaves no row and
// no event, and no other writer comes between the check and the write.
#include "permissions/role_document.hpp"
#include "permissions/served_roles.hpp"
#include "staff/roster.hpp"
