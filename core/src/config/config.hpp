#pragma once
// The venue configuration: settings stored as texts under dotted keys in `venue_config`, read
// through lenient typed readers (a missing or faulty setting gives the reader's default; only
// database errors fail a read), and the checks the write path makes before storing a setting.
//
//   store.hpp    value, switch_on, module_on, keys_of, key_guard, logs_value, ConfigUpdatedPayload
//   venue.hpp    venue name and time zone, first menu language, shelf-label connections
//   roles.hpp    the permissions documents and the built-in rule's role lists
//   network.hpp  lan and assistant services, long-shift threshold
//   money.hpp    charges, payment methods and surcharges, cash rounding, fiscal path
//   pricing.hpp  price lists, pricing rules, dayparts
//   tax.hpp      tax rates, VAT payer, money stamp, receipt numbering
//   kiosk.hpp    the kiosk's settings as one record
//   routing.hpp  kitchen stations and routing rules
//   loyalty.hpp  customer groups, loyalty programmes, the loyalty switch
//   check.hpp    the strict check of a document before it is written
//   bookings.hpp the reservation book's, the pre-order desk's and the supply page's own settings
#include "config/bookings.hpp"
#include "config/check.hpp"
#include "config/kiosk.hpp"
#include "config/loyalty.hpp"
#include "config/money.hpp"
#include "config/network.hpp"
#include "config/pricing.hpp"
#include "config/roles.hpp"
#include "config/routing.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "config/venue.hpp"
