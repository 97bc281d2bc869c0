#pragma once
// The case files both the engine's tests and the front end's read (testdata/, named to the test
// programs by CORVANTO_TEST_DATA): one table of cases for a rule that lives in both languages.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "records/codec.hpp"

namespace corvanto::support {

// The cases of `rule` in testdata/<file>; a file or a rule without cases is an error, so that a
// renamed file or key cannot leave a test with nothing to check.
inline const records::Json& shared_cases(const std::string& file, const std::string& rule) {
  static std::map<std::string, records::Json> read;
  auto [at, fresh] = read.try_emplace(file);
  if (fresh) {
    const char* folder = std::getenv("CORVANTO_TEST_DATA");
    if (!folder) throw std::runtime_error("CORVANTO_TEST_DATA names no folder");
    std::ifstream in(std::string(folder) + "/" + file);
    if (!in) throw std::runtime_error("no case file " + file);
    std::stringstream text;
    text << in.rdbuf();
    at->second = records::Json::parse(text.str());
  }
  const records::Json& cases = at->second.at(rule);
  if (!cases.is_array() || cases.empty()) throw std::runtime_error("no cases for " + rule);
  return cases;
}

}  // namespace corvanto::support
