// `cncfs lsp` in Emacs: Debian's Emacs in batch mode with Debian's eglot and the README's
// configuration, driven by emacs_client.el, visits the description with a slip in it (the
// configuration takes it for one, and an XML file that is none not); the diagnostics Flymake
// shows are
// check's findings (message, severity, and the region at the finding's place, in the buffer's
// characters, which eglot converts from the protocol's UTF-16 units), hover, completion and
// definition answer at places found by their text, and the quick fix, applied as eglot applies
// a chosen code action, leaves no diagnostic. Skipped, saying so, on a machine without Emacs or
// eglot (scripts/setup.sh editors installs them).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EditorClientTest.h"

namespace cncfs {
namespace {

using test::ColumnUnit;
using test::Json;
using test::NumberOf;
using test::TextOf;

class EglotTest : public test::EditorClientTest {};

TEST_F(EglotTest, ServesADescriptionAsTheEditorHoldsIt) {
  const std::string emacs = test::FindProgram("emacs");
  const bool eglot =
      !emacs.empty() &&
      test::RunProcess({emacs, "--batch", "--eval", "(require 'eglot)"}, dir_.File("probe.out"),
                       dir_.File("probe.err"), {"HOME=" + dir_.Path()})
              .status == 0;
  if (!eglot) {
    GTEST_SKIP() << "Emacs with eglot is not installed (scripts/setup.sh editors installs them): "
                    "the test of the language server in Emacs is skipped";
  }
  const std::string original = Description();
  ASSERT_FALSE(original.empty());
  const std::string configuration = ReadmeFence("elisp", "eglot-server-programs");
  ASSERT_FALSE(configuration.empty()) << "the README shows no configuration for eglot";
  const std::optional<Json> result =
      RunClient({emacs, "--batch", "-l", CNCFS_LSP_TEST_DIR "/emacs_client.el"},
                {"CNCFS_CONFIGURATION=" + Write("configuration.el", configuration),
                 "CNCFS_OTHER=" + OtherXml(), PathWithCommand()});
  ASSERT_TRUE(result.has_value());
  // The README's configuration: the server it starts, and the files it takes for descriptions.
  ASSERT_NE(result->Member("contact"), nullptr);
  ASSERT_EQ(result->Member("contact")->items.size(), 2u);
  EXPECT_EQ(result->Member("contact")->items[0].text, "cncfs");
  EXPECT_EQ(result->Member("contact")->items[1].text, "lsp");
  ASSERT_NE(result->Member("isDescription"), nullptr);
  EXPECT_TRUE(result->Member("isDescription")->boolean);
  ASSERT_NE(result->Member("otherIsDescription"), nullptr);
  EXPECT_FALSE(result->Member("otherIsDescription")->boolean);

  // What Flymake shows of the text as opened: check's findings, each region at its place (on the
  // finding's line, in characters).
  const Json* opened = result->Member("opened");
  ASSERT_NE(opened, nullptr);
  const std::vector<test::EditorFinding> findings = Findings(original, ColumnUnit::kCharacter);
  ASSERT_EQ(findings.size(), 1u);
  ASSERT_EQ(opened->items.size(), findings.size()) << written_;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Json& shown = opened->items[i];
    SCOPED_TRACE(findings[i].message);
    EXPECT_EQ(TextOf(shown.Member("message")), findings[i].message);
    EXPECT_EQ(NumberOf(shown.Member("severity")), findings[i].severity == "warning" ? 2 : 1);
    const long line = NumberOf(shown.Member("line")) - 1;
    EXPECT_TRUE(findings[i].AtRange(line, NumberOf(shown.Member("begin")), line,
                                    NumberOf(shown.Member("end"))))
        << written_;
  }

  // Hover on the element after the multi-byte characters; completion in an empty attr value;
  // definition from that element's uuid to its text id.
  const std::string hover = TextOf(result->Member("hover"));
  EXPECT_NE(hover.find("TXT_OEM_CYCLES"), std::string::npos) << hover;
  std::set<std::string> labels;
  for (const Json& label : result->Member("completion") != nullptr
                               ? result->Member("completion")->items
                               : std::vector<Json>{}) {
    labels.insert(label.text);
  }
  for (const char* level : {"system", "oem_high", "oem_low", "user"}) {
    EXPECT_EQ(labels.count(level), 1u) << level;
  }
  const Json* definition = result->Member("definition");
  ASSERT_NE(definition, nullptr);
  ASSERT_EQ(definition->items.size(), 1u);
  EXPECT_EQ(NumberOf(&definition->items[0]), 13);

  // The quick fix applied: the variable in its case, nothing shown any more.
  EXPECT_NE(TextOf(result->Member("action")).find("$HMIOEMDATA$"), std::string::npos);
  EXPECT_EQ(TextOf(result->Member("fixedText")),
            test::ReplaceAll(original, "$hmioemdata$", "$HMIOEMDATA$"));
  ASSERT_NE(result->Member("fixed"), nullptr);
  EXPECT_TRUE(result->Member("fixed")->items.empty()) << written_;
  EXPECT_TRUE(Findings(TextOf(result->Member("fixedText")), ColumnUnit::kCharacter).empty());
  ASSERT_NE(result->Member("shutdown"), nullptr);
  EXPECT_TRUE(result->Member("shutdown")->boolean);
}

}  // namespace
}  // namespace cncfs
