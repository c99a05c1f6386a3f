/*
 * Tests the bridge that turns a JSON request `{id, op, args}` from the page into a call on an
 * `Operations` object and a reply literal `[id, ok, value]`. It uses a fake that records each call
 * and returns fixed texts. `answer` returns the reply for the fixed operations, and `nullopt` when
 * a message has no usable id. `dispatch` hands replies to a callback, so an extra operation can
 * settle later. The tests check that rejected requests never reach the operations, and that
 * replies and notices are escaped so they can be pasted into script.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kartavel::shell {
namespace {

// Records each call and answers with fixed texts.
class FakeOperations : public Operations {
 public:
  // The recorded entry keeps the exact payload after a `generate:` prefix, so a test can compare
  // the argument the bridge passed through.
  std::string generate(const std::string& payload_json) override {
    calls.push_back("generate:" + payload_json);
    return generate_result;
  }
  std::string import_geojson() override {
    calls.push_back("import_geojson");
    // Throwing here lets a test check that an exception from an operation becomes a rejected reply
    // carrying its message.
    if (import_throws) throw std::runtime_error("dialog gone");
    return "[]";
  }
  void open_file(const std::string& path) override { calls.push_back("open_file:" + path); }
  // Tests fill this table in themselves, so operations beyond the fixed three can be added for a
  // single test.
  const OperationTable& extra_operations() const override { return table; }

  std::vector<std::string> calls;
  std::string generate_result = "ok:/tmp/x.docx";
  bool import_throws = false;
  OperationTable table;
};

TEST(BridgeAnswer, RunsEachOperationAndRepliesWithItsResult) {
  struct Case {
    const char* message;
    const char* reply;
    const char* call;
  };
  // Each case pairs a request with its exact reply and its single recorded call. `open_file`
  // returns nothing, so its reply value is `null`. The space in its path passes through unchanged.
  const Case cases[] = {
      {R"({"id":1,"op":"generate","args":["{\"meta\":{}}"]})", R"([1,true,"ok:/tmp/x.docx"])",
       R"(generate:{"meta":{}})"},
      {R"({"id":2,"op":"import_geojson","args":[]})", R"([2,true,"[]"])", "import_geojson"},
      {R"({"id":3,"op":"open_file","args":["/tmp/a b.docx"]})", R"([3,true,null])", "open_file:/tmp/a b.docx"},
  };
  for (const auto& c : cases) {
    // A fresh fake for each case keeps calls from earlier cases out of the comparison.
    FakeOperations ops;
    EXPECT_EQ(answer(c.message, ops), std::optional<std::string>(c.reply)) << c.message;
    EXPECT_EQ(ops.calls, std::vector<std::string>{c.call}) << c.message;
  }
}

TEST(BridgeAnswer, RejectsBadRequestsThatCarryAnIdWithoutCallingAnything) {
  // These messages cover an unknown op, too few or too many args, a non-string arg, missing args,
  // a missing op, and args given as an object. Each carries id 4, so the rejection can still be
  // addressed.
  const char* const messages[] = {
      R"({"id":4,"op":"eval","args":["1"]})",
      R"({"id":4,"op":"generate","args":[]})",
      R"({"id":4,"op":"generate","args":["a","b"]})",
      R"({"id":4,"op":"open_file","args":[42]})",
      R"({"id":4,"op":"open_file"})",
      R"({"id":4,"args":[]})",
      R"({"id":4,"op":"import_geojson","args":{}})",
  };
  for (const char* message : messages) {
    FakeOperations ops;
    const auto reply = answer(message, ops);
    ASSERT_TRUE(reply) << message;
    // Only the prefix `[4,false,"` is checked, so the error text that follows may be anything.
    EXPECT_EQ(reply->rfind("[4,false,\"", 0), 0u) << *reply;
    EXPECT_TRUE(ops.calls.empty()) << message;
  }
}

TEST(BridgeAnswer, DropsMessagesWithoutAUsableId) {
  // These are dropped silently: text that is not JSON, non-objects, a missing id, an id that is a
  // string, negative, fractional or 2^53 (9007199254740992), and otherwise valid requests whose
  // args hold invalid text, or an object that is never closed.
  const char* const messages[] = {
      "", "not json", "[]", "null", R"({"op":"open_file","args":["x"]})",
      R"({"id":"1","op":"open_file","args":["x"]})", R"({"id":-1,"op":"open_file","args":["x"]})",
      R"({"id":1.5,"op":"open_file","args":["x"]})", R"({"id":9007199254740992,"op":"open_file","args":["x"]})",
      R"({"id":1,"op":"open_file","args":["\ud800"]})",  // a lone surrogate escape
      "{\"id\":1,\"op\":\"open_file\",\"args\":[\"\xff\"]}",  // not UTF-8
      R"({"id":1,"op":"open_file","args":["x"])",
  };
  for (const char* message : messages) {
    FakeOperations ops;
    EXPECT_EQ(answer(message, ops), std::nullopt) << message;
    EXPECT_TRUE(ops.calls.empty()) << message;
  }
}

TEST(BridgeAnswer, TurnsAnOperationsFailureIntoARejectedCall) {
  FakeOperations ops;
  ops.import_throws = true;
  EXPECT_EQ(answer(R"({"id":5,"op":"import_geojson","args":[]})", ops),
            std::optional<std::string>(R"([5,false,"dialog gone"])"));
}

TEST(BridgeDispatch, AnExtraOperationAnswersOnceWhenItSettlesAndChecksItsArity) {
  FakeOperations ops;
  // `held` keeps a copy of the `Settle` passed to the handler, so the test can finish the call
  // after `dispatch` has returned.
  Settle held;
  ops.table.emplace("later", Operation{2, [&](const Args& args, Settle settle) {
                      ops.calls.push_back("later:" + args[0] + "," + args[1]);
                      held = settle;
                    }});
  std::vector<std::string> replies;
  dispatch(R"({"id":7,"op":"later","args":["a","b"]})", ops, [&](std::string r) { replies.push_back(r); });
  EXPECT_TRUE(replies.empty());
  held("done");
  // A second settle is ignored, so exactly one reply reaches the callback.
  held("twice");
  EXPECT_EQ(replies, std::vector<std::string>{R"([7,true,"done"])"});
  EXPECT_EQ(ops.calls, std::vector<std::string>{"later:a,b"});

  // The declared arity of 2 is checked before the handler runs: one argument gets a rejection, and
  // `calls` stays at one entry.
  EXPECT_EQ(answer(R"({"id":8,"op":"later","args":["a"]})", ops)->rfind("[8,false,", 0), 0u);
  EXPECT_EQ(ops.calls.size(), 1u);
}

TEST(BridgeNotice, IsANameAndAJsonValueSafeInScriptOrNothing) {
  EXPECT_EQ(notice_literal("progress", "{\"name\":\"</script>\xE2\x80\xA8\"}"),
            std::optional<std::string>(R"(["progress",{"name":"<\/script>\u2028"}])"));
  EXPECT_EQ(notice_literal("progress", "{not json"), std::nullopt);
}

TEST(BridgeAnswer, ReplyLiteralIsSafeToPasteIntoScript) {
  FakeOperations ops;
  // Cyrillic and emoji stay raw UTF-8, while `</`, U+2028, U+2029, the quote, the backslash and
  // the newline are escaped in the expected reply.
  ops.generate_result = "error:</script>\xE2\x80\xA8\xE2\x80\xA9\"\\\nКиїв 😀";
  EXPECT_EQ(answer(R"({"id":6,"op":"generate","args":["{}"]})", ops),
            std::optional<std::string>(R"([6,true,"error:<\/script>\u2028\u2029\"\\\nКиїв 😀"])"));
}

}  // namespace
}  // namespace kartavel::shell
