#pragma once
// Emptying what this terminal keeps of its stored credentials before its venue data goes: the
// page store "pos-storage.json" and the back end's secret file.
#include <expected>
#include <string>

#include "preference_store.hpp"

namespace corvanto::app {

// Empties both stores and reads each back from its file: the error names what could not be read
// back ("could not read the store back to check it: ...") or the keys left ("pos-storage.json
// still holds: a, b"; "secrets.json still holds: ...").
std::expected<void, std::string> clear_credential_store(PreferenceStores& stores);

}  // namespace corvanto::app
