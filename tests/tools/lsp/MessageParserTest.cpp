// The messages' JSON, with long strings decoded out of the bytes before parsing: the same
// documents the JSON library's own parser makes of the same bytes, and the same refusals.
#include <gtest/gtest.h>

#include <string>

#include "lsp/MessageParser.h"

namespace cncfs::tool::lsp {
namespace {

using Json = nlohmann::json;

TEST(MessageParser, MakesWhatTheLibrarysParserMakes) {
  const char* const kBodies[] = {
      R"({"method":"textDocument/didOpen","params":{"textDocument":{"text":"<root>\n  <dir path=\"N:\\MPF\"/>\t\r\n</root>","uri":"file:///a"}}})",
      R"({"a" : "long value" , "b":["x", "yy", {"c":"zzz"}], "d":"\u00e9\u20ac\ud83d\ude00\/\b\f"})",
      "{\"raw\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"n\":-1.5e3,\"t\":true,\"z\":null}",
      R"(["first", "second", "\"quoted\"", "back\\slash\\"])",
      R"("a string alone")",
      R"({"key that is long":"v", "same":1, "same":2})",
      R"({"nested":[[[["deep string"]]]], "empty":""})",
  };
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    for (const std::size_t longString : {std::size_t{0}, std::size_t{3}, std::size_t{1} << 20}) {
      Json message;
      std::string error;
      ASSERT_TRUE(ParseMessage(body, &message, &error, longString)) << error;
      EXPECT_EQ(message, Json::parse(body));
    }
  }
}

TEST(MessageParser, RefusesWhatTheLibrarysParserRefuses) {
  const char* const kBodies[] = {
      "{\"t\":\"\xFF\"}",          // a byte that begins no UTF-8 sequence
      "{\"t\":\"\xE2\x82\"}",      // a sequence cut short
      "{\"t\":\"\xED\xA0\x80\"}",  // a surrogate's form
      "{\"t\":\"\xC0\xAF\"}",      // an overlong form
      R"({"t":"\ud83d"})",         // a high surrogate alone
      R"({"t":"\ude00x"})",        // a low surrogate alone
      R"({"t":"\ud83d\u0041"})",   // a high surrogate before no low one
      R"({"t":"\x"})",             // an escape there is not
      R"({"t":"\u12G4"})",         // a digit that is not hex
      "{\"t\":\"tab\tinside\"}",   // a control byte
      R"({"t":"never closed)",     // the end inside the string
      R"({"t":"ends with a backslash\)",
      R"({"t":"fine" "u":1})",  // a member without its colon
      R"({"t":"fine",})",
  };
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(Json::accept(body));
    for (const std::size_t longString : {std::size_t{0}, std::size_t{1} << 20}) {
      Json message = "old";
      std::string error;
      EXPECT_FALSE(ParseMessage(body, &message, &error, longString));
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(message.is_null());
    }
  }
}

TEST(MessageParser, TakesALongTextWithoutTouchingTheRest) {
  std::string text;
  // As JSON: <file path="N:\x" name="é"/> and a line feed, escaped.
  for (int i = 0; i < 20000; ++i)
    text += R"(<file path=\"N:\\x\" name=\")"
            "\xC3\xA9"
            R"(\"/>\n)";
  const std::string body = "{\"params\":{\"text\":\"" + text + "\",\"version\":3},\"id\":\"" +
                           std::string(70000, 'i') + "\"}";
  Json message;
  std::string error;
  ASSERT_TRUE(ParseMessage(body, &message, &error)) << error;
  EXPECT_EQ(message, Json::parse(body));
}

}  // namespace
}  // namespace cncfs::tool::lsp
