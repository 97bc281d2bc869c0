#pragma once
// The record codec and the shared records of commands, events and refusals.
#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"
#include "records/error.hpp"
#include "records/intake.hpp"
#include "records/json_text.hpp"
#include "records/rejection.hpp"
