// The assistant's message layer over a fake tool set: what each message is answered with, and
// which are answered with nothing.
#include <gtest/gtest.h>

#include "agent/mcp.hpp"

namespace mcp_test {

using namespace corvanto::agent::mcp;

class FakeTools : public Tools {
 public:
  Json list() override { return Json::array({Json{{"name", "one"}}}); }
  std::expected<Json, std::string> call(const std::string& name, const Json& arguments) override {
    seen_args = arguments;
    if (name == "fails") return std::unexpected(std::string("That went wrong."));
    return Json{{"b", Json::array()}, {"a", {{"n", 1}}}, {"c", Json::object()}};
  }
  Json seen_args;
};

Outcome answer(const std::string& text, Tools& tools) {
  auto message = read_incoming(text);
  if (!message) throw std::runtime_error(message.error());
  return handle(*message, tools, "0.1.0");
}

TEST(Messages, EachMethodIsAnsweredOrLeftSilentAsTheProtocolWants) {
  struct Case {
    std::string message;
    std::optional<std::string> reply;  // compact JSON, or nothing to send
  };
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})", R"({"id":"a-1","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"jsonrpc must be \"2.0\""},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","method":"ping"})", std::nullopt},
      {R"({"id":3,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"jsonrpc must be \"2.0\""},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"unknown method: resources/list"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"PING"})",
       R"({"error":{"code":-32601,"message":"unknown method: PING"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"resources/list"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/list"})", R"({"id":6,"jsonrpc":"2.0","result":{"tools":[{"name":"one"}]}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"arguments":{}}})",
       R"({"error":{"code":-32602,"message":"tools/call needs a tool name"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":5}})",
       R"({"error":{"code":-32602,"message":"tools/call needs a tool name"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":["x"]})",
       R"({"error":{"code":-32602,"message":"tools/call needs a tool name"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"fails"}})",
       R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"That went wrong.","type":"text"}],"isError":true}})"},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    const auto outcome = answer(c.message, tools);
    if (!c.reply) {
      EXPECT_FALSE(outcome) << c.message;
      continue;
    }
    ASSERT_TRUE(outcome) << c.message;
    EXPECT_EQ(outcome->dump(), *c.reply) << c.message;
  }
}

TEST(Messages, InitializeOffersTheAskedRevisionOrTheLatest) {
  FakeTools tools;
  const std::vector<std::pair<std::string, std::string>> asks = {
      {R"("params":{"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"("params":{"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"("params":{"protocolVersion":"2099-01-01"})", "2025-06-18"},
      {R"("params":{"protocolVersion":20250326})", "2025-06-18"},
      {R"("params":null)", "2025-06-18"},
  };
  for (const auto& [params, version] : asks) {
    const auto outcome = answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize",)" + params + "}", tools);
    ASSERT_TRUE(outcome);
    const Json& result = (*outcome)["result"];
    EXPECT_EQ(result["protocolVersion"], version) << params;
    EXPECT_EQ(result["capabilities"].dump(), R"({"tools":{"listChanged":false}})");
    EXPECT_EQ(result["serverInfo"].dump(), R"({"name":"corvanto-pos","version":"0.1.0"})");
  }
  const auto silent_id = answer(R"({"jsonrpc":"2.0","method":"initialize"})", tools);
  ASSERT_TRUE(silent_id);
  EXPECT_TRUE((*silent_id)["id"].is_null());
  EXPECT_EQ((*silent_id)["result"]["instructions"].get<std::string>().size(), 1008u);
  EXPECT_EQ(instructions().substr(0, 18), "This is a Corvanto");
  EXPECT_FALSE(instructions().ends_with("\n"));
}

TEST(Messages, AToolsValueTravelsBothAsItselfAndAsTwoSpaceText) {
  FakeTools tools;
  const auto outcome = answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"ok"}})", tools);
  ASSERT_TRUE(outcome);
  const Json& result = (*outcome)["result"];
  EXPECT_EQ(tools.seen_args, Json::object());
  EXPECT_EQ(result["isError"], false);
  EXPECT_EQ(result["content"].size(), 1u);
  EXPECT_EQ(result["content"][0]["text"], "{\n  \"a\": {\n    \"n\": 1\n  },\n  \"b\": [],\n  \"c\": {}\n}");
  EXPECT_EQ(Json::parse(result["content"][0]["text"].get<std::string>()), result["structuredContent"]);
  // Text that is not UTF-8 cannot be written: the text falls back, the value stays.
  EXPECT_EQ(pretty(Json("\xff")), "{}");
}

TEST(Messages, UnreadableBodiesNeverReachTheLayer) {
  for (const char* body : {"{", "[{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}]", R"({"jsonrpc":"2.0","id":1,"id":2})",
                           R"({"jsonrpc":"2.0","method":5})", R"({"jsonrpc":2})", "7"})
    EXPECT_FALSE(read_incoming(body)) << body;
  const auto read = read_incoming(R"({"jsonrpc":"2.0","method":"x","other":1,"params":[1]})");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->id);
  EXPECT_EQ(read->params, Json::array({1}));
}

}  // namespace mcp_test
