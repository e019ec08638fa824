// `cncfs lsp` driven through pipes as an editor drives it: the lifecycle and its exit statuses,
// the diagnostics against check's findings on the same text, edits, coalescing, positions in both
// encodings, settings, malformed input, requests on documents never opened, and cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LspClient.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "lsp/DescriptionFeatures.h"
#include "lsp/LanguageServer.h"

namespace cncfs {
namespace {

using namespace std::chrono_literals;
using test::LspClient;
using test::LspJson;
using test::ReadFile;
using test::ReplaceAll;

// The document most tests open. Its text goes to the server in didOpen, so the tests choose the
// content freely whatever the name.
const char kUri[] = "file:///work/controller.xml";

// The fixed id 9999 lets a test tell this answer from others: after the server has ended, a
// message with another id is one that should not have come.
LspJson Shutdown() {
  return {{"jsonrpc", "2.0"}, {"id", 9999}, {"method", "shutdown"}};
}
// A notification, without an id: no answer follows, and the end of the process is what a test can
// observe.
LspJson Exit() {
  return {{"jsonrpc", "2.0"}, {"method", "exit"}};
}

// Each test gets a server process of its own, started by the constructor and not yet initialized,
// so a test can also send messages ahead of initialize. Tests end it with ShutDownAndExit, or send
// shutdown and exit themselves, and check the status.
class LanguageServerTest : public ::testing::Test {
 protected:
  LanguageServerTest() : client_({test::ToolPath(), "lsp"}, dir_.File("stderr")) {}

  // The server's stderr goes to a file in dir_. Tests read it after the process has ended, when
  // nothing more can be written to it.
  std::string Log() const { return ReadFile(dir_.File("stderr")); }

  // The findings of `cncfs check --json` on text saved as a .xml file.
  LspJson CheckFindings(const std::string& text, const std::vector<std::string>& options = {}) {
    // The text is checked through a second run of the tool, apart from the server, so the expected
    // findings come from the command line's own output. One file is given, hence the first entry
    // of the printed array.
    const std::string path = dir_.Write("checked.xml", text);
    std::vector<std::string> args{"check", "--json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    const test::ProcessResult r = test::RunTool(dir_, args);
    return LspJson::parse(r.out)[0]["findings"];
  }

  // The next diagnostics published for uri.
  LspJson Diagnostics(const std::string& uri = kUri) {
    const auto message = client_.Notification("textDocument/publishDiagnostics");
    if (!message) {
      // ASSERT_ macros return without a value and cannot be used in a function that has one, so
      // the failure is recorded here and an empty object lets the caller go on.
      ADD_FAILURE() << "no diagnostics published";
      return LspJson::object();
    }
    EXPECT_EQ((*message)["params"]["uri"], uri);
    return (*message)["params"];
  }

  // Diagnostics equal to `cncfs check --json` on text saved as a .xml file (with options):
  // severity, message and order, and each range in the tag check's place is in (check gives the
  // tag's '<' or the attribute; the range is a name, an attribute or a part of a value there).
  // The texts are ASCII, where characters are bytes.
  void ExpectCheckOf(const LspJson& diagnostics, const std::string& text,
                     const std::vector<std::string>& options = {}) {
    // Both lists must be equally long before they are compared pair by pair. A mismatch ends this
    // helper but not the calling test, which goes on to its next step.
    const LspJson findings = CheckFindings(text, options);
    ASSERT_EQ(diagnostics.size(), findings.size()) << diagnostics.dump(1);
    // The byte offset at which each line begins: a text of "abc", a line break and "de" gives 0
    // and 4. Both kinds of positions below are turned into offsets with it.
    std::vector<std::size_t> lines{0};
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      lines.push_back(at + 1);
    }
    // Protocol positions count lines and characters from 0, and adding the character to a byte
    // offset holds because these texts are ASCII.
    const auto offset = [&](const LspJson& position) {
      return lines.at(position["line"].get<std::size_t>()) +
             position["character"].get<std::size_t>();
    };
    // The protocol's numbers for Error, Warning and Information; a severity missing here makes
    // at() throw and so fails the test.
    const std::map<std::string, int> kSeverity = {{"error", 1}, {"warning", 2}, {"note", 3}};
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const LspJson& d = diagnostics[i];
      const LspJson& f = findings[i];
      SCOPED_TRACE(f.dump());
      EXPECT_EQ(d["severity"], kSeverity.at(f["severity"]));
      EXPECT_EQ(d["message"], f["message"]);
      EXPECT_EQ(d["source"], "cncfs");
      // A finding about no particular place has no line; its severity, message and source are
      // still compared.
      if (!f.contains("line")) continue;
      const std::size_t place =
          lines.at(f["line"].get<std::size_t>() - 1) + f["column"].get<std::size_t>() - 1;
      // rfind looks backwards from place and includes it, so a place on the '<' finds that very
      // tag, and a place on an attribute finds the tag around it.
      const std::size_t tag = text.rfind('<', place);
      const std::size_t tagEnd = text.find('>', place);
      const std::size_t begin = offset(d["range"]["start"]);
      const std::size_t end = offset(d["range"]["end"]);
      // The end of a range is exclusive, so a range that takes in the '>' ends at tagEnd + 1.
      EXPECT_TRUE(tag != std::string::npos && tag <= begin && begin <= end && end <= tagEnd + 1)
          << d["range"].dump() << " " << text.substr(begin, end - begin);
    }
  }

  // changes goes out as it is and must be an array. The server applies its entries to the text it
  // holds, so a test has to count positions in the text as its earlier changes left it.
  void Change(int64_t version, const LspJson& changes) {
    client_.Notify(
        "textDocument/didChange",
        {{"textDocument", {{"uri", kUri}, {"version", version}}}, {"contentChanges", changes}});
  }

  // Lines and characters count from 0 and the end is exclusive; equal start and end make a place
  // of insertion.
  static LspJson Range(int line1, int character1, int line2, int character2) {
    return {{"start", {{"line", line1}, {"character", character1}}},
            {"end", {{"line", line2}, {"character", character2}}}};
  }

  // Both messages are sent without waiting for the shutdown's answer, which therefore stays among
  // the messages a later Take returns. The result is the exit status, 0 when shutdown came before
  // exit.
  int ShutDownAndExit() {
    client_.Send(Shutdown());
    client_.Send(Exit());
    client_.CloseInput();
    return client_.Wait();
  }

  // Declared before client_, as members are built in this order and the client's constructor
  // already needs the path of the stderr file. In reverse, the client is destroyed before the
  // directory.
  test::TempDir dir_;
  LspClient client_;
};

std::string Example() {
  return ReadFile(test::ExamplePath("controller.xml"));
}

TEST_F(LanguageServerTest, InitializeOffersTheCapabilitiesAndShutdownExitEndsWithZero) {
  const LspJson result = client_.Initialize();
  const LspJson& capabilities = result["capabilities"];
  // The client named no encodings, and the protocol's default is then UTF-16.
  EXPECT_EQ(capabilities["positionEncoding"], "utf-16");
  // The value 2 stands for incremental sync: the editor sends ranges and their new text instead of
  // the whole document.
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);
  EXPECT_EQ(capabilities["textDocumentSync"]["openClose"], true);
  EXPECT_TRUE(capabilities["textDocumentSync"].contains("save"));
  EXPECT_EQ(capabilities["completionProvider"]["triggerCharacters"],
            LspJson({"<", " ", "\"", "|", "$", ":", "\\"}));
  for (const char* provider :
       {"hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider"}) {
    EXPECT_EQ(capabilities[provider], true) << provider;
  }
  EXPECT_EQ(capabilities["codeActionProvider"]["codeActionKinds"], LspJson({"quickfix"}));
  EXPECT_EQ(result["serverInfo"]["name"], "cncfs");
  // A second initialize is refused; the server goes on.
  const auto again = client_.Response(client_.Request("initialize", {{"capabilities", {}}}));
  // -32600 is JSON-RPC's InvalidRequest. The shutdown below, answered with a result, shows that
  // the first initialize still holds.
  EXPECT_EQ((*again)["error"]["code"], -32600);
  const auto down = client_.Response(client_.Request("shutdown", nullptr));
  // A successful answer must carry a result even when there is nothing to say, so a null that is
  // present is told apart from a missing member.
  EXPECT_TRUE(down->contains("result") && (*down)["result"].is_null()) << down->dump();
  // Between shutdown and exit the server still reads and answers, but refuses requests.
  const auto late = client_.Response(client_.Request("textDocument/hover", LspJson::object()));
  EXPECT_EQ((*late)["error"]["code"], -32600);
  client_.Send(Exit());
  EXPECT_EQ(client_.Wait(), 0);
}

TEST(LanguageServerLifecycle, ExitStatuses) {
  // Written out instead of using the client's Initialize, so that the messages of a case can be
  // sent in one go without waiting for an answer.
  const LspJson initialize = {{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "initialize"},
                              {"params", {{"capabilities", LspJson::object()}}}};
  // closeInput separates the two ways to end: where it is false the input stays open and the exit
  // message must end the server. The status is 0 just for shutdown followed by exit; input that
  // ends after a shutdown but without an exit still gives 1.
  const struct Case {
    const char* what;
    std::vector<LspJson> messages;
    bool closeInput;
    int status;
  } kCases[] = {
      {"exit without shutdown", {initialize, Exit()}, false, 1},
      {"the input ends without exit", {initialize, Shutdown()}, true, 1},
      {"the input ends at once", {}, true, 1},
      {"exit before initialize", {Exit()}, false, 1},
      {"shutdown and exit", {initialize, Shutdown(), Exit()}, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A directory and a server for each case, since a server that has ended cannot take the next
    // one's messages.
    test::TempDir dir;
    LspClient client({test::ToolPath(), "lsp"}, dir.File("stderr"));
    for (const LspJson& message : c.messages) client.Send(message);
    if (c.closeInput) client.CloseInput();
    EXPECT_EQ(client.Wait(), c.status);
  }
}

TEST_F(LanguageServerTest, RequestsBeforeInitializeAndUnknownMethods) {
  const auto early = client_.Response(client_.Request("textDocument/hover", LspJson::object()));
  // -32002 is the protocol's ServerNotInitialized. The refusal does not end the server: the
  // initialize that follows succeeds.
  EXPECT_EQ((*early)["error"]["code"], -32002);
  client_.Initialize(
      {{"capabilities", {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}}});
  const auto unknown = client_.Response(client_.Request("cncfs/nothing", LspJson::object()));
  // -32601 is MethodNotFound, owed to a request because its sender waits for an answer.
  EXPECT_EQ((*unknown)["error"]["code"], -32601);
  // Unknown notifications get no answer, those of "$/" no log line either.
  client_.Notify("cncfs/nothing", LspJson::object());
  // The protocol lets a server ignore notifications whose names begin with "$/", so they are
  // dropped without a log line.
  client_.Notify("$/setTrace", {{"value", "off"}});
  EXPECT_EQ(ShutDownAndExit(), 0);
  // What is left unread may be the shutdown's answer and nothing else; an answer to one of the
  // notifications would show up here with another id, or none.
  for (const LspJson& message : client_.Take()) {
    EXPECT_EQ(message["id"], 9999) << message.dump();
  }
  EXPECT_NE(Log().find("cncfs lsp: ignored the notification cncfs/nothing"), std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("setTrace"), std::string::npos) << Log();
}

TEST_F(LanguageServerTest, DiagnosticsAreCheckFindingsOfTheTextAsTheEditorHoldsIt) {
  const std::string example = Example();
  // Each text but the first is the example with one slip put in by a replacement. The untouched
  // example has to stay first, because the loop expects no findings for case 1 and some for the
  // others.
  const struct Case {
    const char* what;
    std::string text;
  } kCases[] = {
      {"the example", example},
      {"an unknown attribute",
       ReplaceAll(example, R"(attr="user" path="N:\SPF")", R"(atr="user" path="N:\SPF")")},
      {"an unknown type",
       ReplaceAll(example, R"(type="NCK" attr="oem_low")", R"(type="NKC" attr="oem_low")")},
      {"an unknown token", ReplaceAll(example, "oem_low|lng", "oem_low|lgn")},
      {"an unknown variable", ReplaceAll(example, "$HMIOEMARCHIVE$", "$HMIOEMARCHIV$")},
      {"an unknown element and what it keeps from being built",
       ReplaceAll(example, R"(<file uuid="1A2B0007-0000-4000-8000-000000000002")",
                  R"(<fil uuid="1A2B0007-0000-4000-8000-000000000002")")},
      {"a syntax error", ReplaceAll(example, R"(path="G:\")", R"(path=G:\)")},
      {"a repeated id", ReplaceAll(example, R"(000000000003" type="NCK" attr="user")",
                                   R"(000000000001" type="NCK" attr="user")")},
      {"a name for no element",
       ReplaceAll(example, "</VirtualNames>", "  <NOPE textid=\"TXT_NONE\"/>\n</VirtualNames>")},
  };
  client_.Initialize();
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A URI for each case, so that a publication for an earlier document cannot pass for this
    // one's: Diagnostics checks the URI.
    const std::string uri = "file:///work/d" + std::to_string(++n) + ".xml";
    client_.Notify("textDocument/didOpen",
                   {{"textDocument",
                     {{"uri", uri}, {"languageId", "xml"}, {"version", 7}, {"text", c.text}}}});
    const LspJson params = Diagnostics(uri);
    // The version sent with the text comes back, which is how an editor knows the text the
    // diagnostics belong to.
    EXPECT_EQ(params["version"], 7);
    // Also guards the table: a replacement that no longer matches the example leaves it unchanged
    // and without findings, and the case fails here instead of comparing two empty lists.
    EXPECT_EQ(CheckFindings(c.text).empty(), n == 1);
    ExpectCheckOf(params["diagnostics"], c.text);
  }
  // A file that is no description gets an empty list.
  client_.Notify("textDocument/didOpen", {{"textDocument",
                                           {{"uri", "file:///work/pom.xml"},
                                            {"languageId", "xml"},
                                            {"version", 1},
                                            {"text", "<project><dir uuid='x'/></project>"}}}});
  // The list is published though it is empty, and although the text has a dir with a uuid: the
  // root is project, not root.
  EXPECT_EQ(Diagnostics("file:///work/pom.xml")["diagnostics"], LspJson::array());
  EXPECT_EQ(ShutDownAndExit(), 0);
}

TEST_F(LanguageServerTest, IncrementalEditsAddAndRemoveAMistakeAndCloseClears) {
  client_.Initialize();
  const std::string text = "<root>\n  <dir uuid=\"a\" type=\"NCK\" path=\"N:\\MPF\"/>\n</root>\n";
  client_.Open(kUri, text);
  EXPECT_EQ(Diagnostics()["diagnostics"], LspJson::array());
  // "NCK" becomes "NKC" and back, by ranges of line 1.
  Change(2, {{{"range", Range(1, 23, 1, 25)}, {"text", "KC"}}});
  const LspJson added = Diagnostics();
  EXPECT_EQ(added["version"], 2);
  ExpectCheckOf(added["diagnostics"], ReplaceAll(text, "\"NCK\"", "\"NKC\""));
  // One finding exactly, so that the comparison above cannot have passed on two empty lists.
  ASSERT_EQ(added["diagnostics"].size(), 1u);
  // The same range fits again because the replacement was as long as what it replaced.
  Change(3, {{{"range", Range(1, 23, 1, 25)}, {"text", "CK"}}});
  const LspJson removed = Diagnostics();
  EXPECT_EQ(removed["version"], 3);
  EXPECT_EQ(removed["diagnostics"], LspJson::array());
  // Saving analyses again at once, the version as it is.
  client_.Notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
  EXPECT_EQ(Diagnostics()["version"], 3);
  // A change without a range is the whole text.
  Change(4, {{{"text", "<root><dir/></root>"}}});
  const LspJson whole = Diagnostics();
  EXPECT_EQ(whole["version"], 4);
  ExpectCheckOf(whole["diagnostics"], "<root><dir/></root>");
  client_.Notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
  // Closing publishes an empty list, which takes the document's diagnostics off the editor's
  // display.
  EXPECT_EQ(Diagnostics()["diagnostics"], LspJson::array());
  EXPECT_EQ(ShutDownAndExit(), 0);
}

TEST_F(LanguageServerTest, ABurstOfChangesGivesOnePublicationOfTheLastVersion) {
  client_.Initialize();
  client_.Open(kUri, "<root>\n</root>\n");
  // The first publication is taken before the burst, so the next one read can only come from the
  // changes.
  EXPECT_EQ(Diagnostics()["version"], 1);
  // Twenty keystrokes in one write: each inserts a character of the unknown attribute.
  std::string burst;
  // The '>' of the root tag is character 5. The first character goes in there and each later one a
  // place further, right behind the one before, so the tag grows as it does under an editor's
  // cursor.
  const std::string typed = " zzzzzzzzzzzzzzzzzz=";
  for (int i = 0; i < 20; ++i) {
    burst += test::Framed(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params",
          {{"textDocument", {{"uri", kUri}, {"version", i + 2}}},
           {"contentChanges",
            {{{"range", Range(0, 5 + i, 0, 5 + i)}, {"text", typed.substr(i, 1)}}}}}}});
  }
  // Sent as one block, the changes reach the server close together, within its pause. Versions run
  // from 2 to 21, and the first publication to follow must already be that of 21.
  client_.SendBytes(burst);
  const LspJson last = Diagnostics();
  EXPECT_EQ(last["version"], 21);
  EXPECT_EQ(ShutDownAndExit(), 0);
  // After the exit no publication may be left over, neither for a version in between nor a second
  // one for the last.
  for (const LspJson& message : client_.Take()) {
    EXPECT_NE(message.value("method", ""), "textDocument/publishDiagnostics") << message.dump();
  }
}

TEST(LanguageServerPositions, MultiByteCharactersInBothEncodings) {
  // é (2 bytes, 1 unit), € (3 bytes, 1 unit), 😀 (4 bytes, 2 units) in a value before the place
  // edited and the place diagnosed.
  const std::string line = "  <dir uuid=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" type=\"VIRT\"/>";
  const std::string text = "<root>\n" + line + "\n</root>\n";
  // The value begins at byte 13 and its three characters take 2 + 3 + 4 = 9 bytes, so "type" is at
  // byte 24. In UTF-16 they take 1 + 1 + 2 = 4 units, 5 fewer, which puts it at 19.
  const std::size_t after = line.find("type");  // in bytes
  const struct Case {
    const char* what;
    LspJson offered;
    const char* chosen;
    int character;  // where " typ=..." goes in, and the attribute it makes begins
  } kCases[] = {
      {"UTF-16 by default", LspJson::array(), "utf-16", static_cast<int>(after) - 5},
      {"UTF-8 when offered", {"utf-16", "utf-8"}, "utf-8", static_cast<int>(after)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    LspClient client({test::ToolPath(), "lsp"}, dir.File("stderr"));
    const LspJson result =
        client.Initialize({{"capabilities", {{"general", {{"positionEncodings", c.offered}}}}}});
    EXPECT_EQ(result["capabilities"]["positionEncoding"], c.chosen);
    client.Open(kUri, text);
    // The publication for the opened text is taken off first, so that the next one belongs to the
    // change.
    ASSERT_TRUE(client.Notification("textDocument/publishDiagnostics"));
    // The same character serves twice: the server must decode it to put the new attribute right
    // before "type", and encode it again for the start of the diagnostic. Counted in the wrong
    // unit, the text would land elsewhere and the message would not name 'typ'.
    client.Notify("textDocument/didChange",
                  {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                   {"contentChanges",
                    {{{"range",
                       {{"start", {{"line", 1}, {"character", c.character}}},
                        {"end", {{"line", 1}, {"character", c.character}}}}},
                      {"text", "typ=\"x\" "}}}}});
    const auto published = client.Notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    const LspJson& diagnostics = (*published)["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
    EXPECT_NE(diagnostics[0]["message"].get<std::string>().find("'typ'"), std::string::npos);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 1);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["character"], c.character);
    client.Send(Shutdown());
    client.Send(Exit());
    EXPECT_EQ(client.Wait(), 0);
  }
}

// What the characters of text count in a position: UTF-8 bytes, or UTF-16 units.
int Characters(const std::string& text, bool utf8) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // In UTF-8 a position is a count of bytes, continuation bytes included.
    if (utf8) {
      ++count;
    } else if ((c & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a character and add nothing. A lead byte from 0xF0 on
      // starts a four-byte sequence, a character above U+FFFF, which takes a surrogate pair in
      // UTF-16. The nine bytes of the three characters used here thus count 1 + 1 + 2 = 4.
      count += c >= 0xF0 ? 2 : 1;
    }
  }
  return count;
}

TEST(LanguageServerPositions, DefinitionsAndReferencesInBothEncodings) {
  // Multi-byte characters before the uuid on its element's line and before the entry on its.
  const std::string wide = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // Both prefixes stop right before U1, so their length in the chosen unit is the character U1
  // begins at: 30 bytes or 25 units for the element, 33 or 28 for the entry.
  const std::string element = "  <dir path=\"" + wide + "\" uuid=\"";
  const std::string entry = "<VirtualNames><!-- " + wide + " --><";
  const std::string text = "<root>\n" + element + "U1\" type=\"VIRT\"/>\n</root>\n" + entry +
                           "U1 textid=\"TXT_U\"/></VirtualNames>\n";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf-8" : "utf-16");
    test::TempDir dir;
    LspClient client({test::ToolPath(), "lsp"}, dir.File("stderr"));
    client.Initialize(
        {{"capabilities",
          {{"general", {{"positionEncodings", utf8 ? LspJson({"utf-8"}) : LspJson::array()}}}}}});
    client.Open(kUri, text);
    const int uuid = Characters(element, utf8);  // where U1 begins on line 1
    const int name = Characters(entry, utf8);    // and on line 3
    // One set of params serves both methods; includeDeclaration matters to references. Without a
    // response the result is null, which equals none of the expected arrays.
    const auto ask = [&](const char* method, int line, int character) {
      const auto response = client.Response(
          client.Request(method, {{"textDocument", {{"uri", kUri}}},
                                  {"position", {{"line", line}, {"character", character}}},
                                  {"context", {{"includeDeclaration", true}}}}));
      return response ? (*response)["result"] : LspJson();
    };
    // The return type is spelled out because a braced list gives a lambda no type to deduce.
    const auto at = [](int line, int begin, int end) -> LspJson {
      return {{"uri", kUri},
              {"range",
               {{"start", {{"line", line}, {"character", begin}}},
                {"end", {{"line", line}, {"character", end}}}}}};
    };
    // Definition works in both directions: from the uuid to its entry in VirtualNames, and from
    // the entry back to the uuid. The place asked is one character into the name, while the range
    // answered covers the whole of it.
    EXPECT_EQ(ask("textDocument/definition", 1, uuid + 1), LspJson::array({at(3, name, name + 2)}));
    EXPECT_EQ(ask("textDocument/definition", 3, name + 1), LspJson::array({at(1, uuid, uuid + 2)}));
    // With the declaration included the answer holds both places, in the order of the text.
    EXPECT_EQ(ask("textDocument/references", 3, name + 1),
              LspJson::array({at(1, uuid, uuid + 2), at(3, name, name + 2)}));
    client.Send(Shutdown());
    client.Send(Exit());
    EXPECT_EQ(client.Wait(), 0);
  }
}

TEST_F(LanguageServerTest, DriveMapSettingsAndTheirProblems) {
  // A drive map in which N: is not given, from a table, relative to the workspace's root.
  const std::string table = dir_.Write("drives.txt", "C C:\\\n");
  // The table is compiled into a map by the tool itself, so that the server and check read the
  // same file.
  ASSERT_EQ(test::RunTool(dir_, {"drive-map", "make", table, "-o", dir_.File("c.map")}).status, 0);
  const std::string text = "<root>\n  <dir uuid=\"a\" type=\"NCK\" path=\"N:\\MPF\"/>\n</root>\n";
  // The setting is just "c.map"; the server finds the file through rootUri, while check below is
  // given its full path.
  client_.Initialize(
      {{"rootUri", "file://" + dir_.Path()}, {"initializationOptions", {{"driveMap", "c.map"}}}});
  client_.Open(kUri, text);
  const LspJson mapped = Diagnostics();
  ExpectCheckOf(mapped["diagnostics"], text, {"--drive-map", dir_.File("c.map")});
  // A file that is no drive map is said so, and the built-in table is used.
  client_.Notify("workspace/didChangeConfiguration",
                 {{"settings", {{"cncfs", {{"driveMap", "drives.txt"}}}}}});
  // Type 1 is an error shown to the user. The message has to name the file, since the setting is
  // where the mistake is.
  const auto shown = client_.Notification("window/showMessage");
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["params"]["type"], 1);
  EXPECT_NE((*shown)["params"]["message"].get<std::string>().find("drives.txt"), std::string::npos);
  // The change of settings alone brings a new publication, with no edit or save in between, and it
  // agrees with check run without a map.
  ExpectCheckOf(Diagnostics()["diagnostics"], text);
  // The setting without the section's name is taken too.
  client_.Notify("workspace/didChangeConfiguration",
                 {{"settings", {{"driveMap", dir_.File("c.map")}}}});
  ExpectCheckOf(Diagnostics()["diagnostics"], text, {"--drive-map", dir_.File("c.map")});
  EXPECT_EQ(ShutDownAndExit(), 0);
}

TEST_F(LanguageServerTest, RequestsOnADocumentNeverOpenedGetEmptyAnswers) {
  client_.Initialize();
  const LspJson at = {{"textDocument", {{"uri", "file:///never.xml"}}},
                      {"position", {{"line", 0}, {"character", 0}}}};
  // An empty answer and no error, in the shape each method allows: null for hover, an empty array
  // for the others. The log still tells which request came for which document, as the end of the
  // test checks.
  const struct Case {
    const char* method;
    LspJson params;
    LspJson result;
  } kCases[] = {
      {"textDocument/hover", at, nullptr},
      {"textDocument/completion", at, LspJson::array()},
      {"textDocument/definition", at, LspJson::array()},
      {"textDocument/references", at, LspJson::array()},
      {"textDocument/documentSymbol",
       {{"textDocument", {{"uri", "file:///never.xml"}}}},
       LspJson::array()},
      {"textDocument/codeAction",
       {{"textDocument", {{"uri", "file:///never.xml"}}},
        {"range", Range(0, 0, 0, 0)},
        {"context", {{"diagnostics", LspJson::array()}}}},
       LspJson::array()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method);
    const auto response = client_.Response(client_.Request(c.method, c.params));
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["result"], c.result) << response->dump();
  }
  EXPECT_EQ(ShutDownAndExit(), 0);
  EXPECT_NE(Log().find("cncfs lsp: textDocument/hover on a document that is not open: "
                       "file:///never.xml"),
            std::string::npos)
      << Log();
}

TEST_F(LanguageServerTest, EveryRequestKindAnswersOnTheExample) {
  client_.Initialize();
  client_.Open(kUri, Example());
  // Waits for the first publication and drops it, so that the document has been analysed once
  // before the requests go out.
  Diagnostics();
  const LspJson at = {{"textDocument", {{"uri", kUri}}},
                      {"position", {{"line", 6}, {"character", 14}}}};
  // Here the shape of the answers is tested, not their content. Completion on an open document is
  // an object holding the list, unlike the bare empty array for a document never opened.
  const struct Case {
    const char* method;
    LspJson params;
    bool array;  // the result is an array, else an object or null
  } kCases[] = {
      {"textDocument/hover", at, false},
      {"textDocument/completion", at, false},
      {"textDocument/definition", at, true},
      {"textDocument/references",
       {{"textDocument", {{"uri", kUri}}},
        {"position", {{"line", 6}, {"character", 14}}},
        {"context", {{"includeDeclaration", true}}}},
       true},
      {"textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}, true},
      {"textDocument/codeAction",
       {{"textDocument", {{"uri", kUri}}},
        {"range", Range(6, 0, 6, 10)},
        {"context", {{"diagnostics", LspJson::array()}}}},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method);
    const auto response = client_.Response(client_.Request(c.method, c.params));
    ASSERT_TRUE(response && response->contains("result")) << response->dump();
    EXPECT_EQ((*response)["result"].is_array(), c.array) << response->dump();
  }
  EXPECT_EQ(ShutDownAndExit(), 0);
}

// The depth of the deepest symbol of an outline.
std::size_t OutlineDepth(const LspJson& symbols, std::size_t* count) {
  std::size_t deepest = 0;
  // A stack of its own instead of recursion, so the depth of the outline does not use up the call
  // stack. It holds pointers into symbols, which must stay unchanged meanwhile; the order of
  // visits does not matter to a maximum and a count.
  std::vector<std::pair<const LspJson*, std::size_t>> stack;
  for (const LspJson& symbol : symbols) stack.push_back({&symbol, 1});
  while (!stack.empty()) {
    const auto [symbol, depth] = stack.back();
    stack.pop_back();
    // Adds to what the caller passed in, so *count has to start at 0. An empty outline leaves it
    // alone and has depth 0.
    ++*count;
    deepest = std::max(deepest, depth);
    if (symbol->contains("children")) {
      for (const LspJson& child : (*symbol)["children"]) stack.push_back({&child, depth + 1});
    }
  }
  return deepest;
}

TEST_F(LanguageServerTest, DeepOutlinesAreFlattenedBelowSixtyFourLevels) {
  std::string text = "<root>\n";
  for (int i = 0; i < 300; ++i) {
    text += "<dir uuid=\"d" + std::to_string(i) + "\" type=\"VIRT\">\n";
  }
  for (int i = 0; i < 300; ++i) text += "</dir>\n";
  text += "</root>\n";
  // The number of symbols comes from the function called in this process, as the reference for the
  // server's answer. It must be above 64, or nothing would be flattened and the test would show
  // nothing.
  const std::size_t symbols = tool::lsp::Symbols(text).size();
  ASSERT_GT(symbols, 64u);
  client_.Initialize();
  client_.Open(kUri, text);
  const auto response = client_.Response(
      client_.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}));
  std::size_t count = 0;
  // Levels 1 to 64 nest; the symbols below are listed side by side under their ancestor at 64.
  EXPECT_EQ(OutlineDepth((*response)["result"], &count), 65u);
  // Flattening may move symbols but not lose or repeat any.
  EXPECT_EQ(count, symbols);
  EXPECT_EQ(ShutDownAndExit(), 0);
}

TEST_F(LanguageServerTest, ARequestCancelledWhileItWaitsIsAnsweredAsCancelled) {
  // A large outline keeps the dispatcher busy while the reader queues the hover and its cancel.
  std::string text = "<root>\n";
  for (int i = 0; i < 10000; ++i) {
    text += "<file uuid=\"f" + std::to_string(i) + "\" type=\"VIRT\"/>\n";
  }
  text += "</root>\n";
  client_.Initialize();
  client_.Open(kUri, text);
  const LspJson hover = {{"textDocument", {{"uri", kUri}}},
                         {"position", {{"line", 1}, {"character", 3}}}};
  // The outline, the hover and its cancel go out in one block, so that the cancel can be read
  // before the hover's turn comes. Sent one by one, the hover might be answered first.
  std::string bytes = test::Framed({{"jsonrpc", "2.0"},
                                    {"id", 100},
                                    {"method", "textDocument/documentSymbol"},
                                    {"params", {{"textDocument", {{"uri", kUri}}}}}});
  // The id is a string here and a number in the other request: both are valid, and the cancel has
  // to match the id in its own type.
  bytes += test::Framed(
      {{"jsonrpc", "2.0"}, {"id", "h"}, {"method", "textDocument/hover"}, {"params", hover}});
  bytes +=
      test::Framed({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", "h"}}}});
  client_.SendBytes(bytes);
  const auto cancelled = client_.Response("h");
  ASSERT_TRUE(cancelled);
  // -32800 is the protocol's RequestCancelled. A cancelled request is still answered, as its
  // sender waits for the id.
  EXPECT_EQ((*cancelled)["error"]["code"], -32800) << cancelled->dump();
  // The request ahead of the cancelled one keeps its full result.
  EXPECT_TRUE((*client_.Response(100))["result"].is_array());
  // A cancel of a request answered already changes nothing.
  client_.Notify("$/cancelRequest", {{"id", 100}});
  EXPECT_EQ(ShutDownAndExit(), 0);
}

// Each message's id and error code (0 for a result) after the initialize response.
std::vector<std::pair<LspJson, int>> Answers(const std::string& out) {
  std::vector<std::pair<LspJson, int>> answers;
  for (const LspJson& message : test::ReadFramed(out)) {
    // Leaves out the server's own notifications, which have a method, and the answer to
    // initialize, which has id 1 in these inputs. What remains are the answers to the messages
    // under test, in the order written.
    if (message.contains("method") || message["id"] == 1) continue;
    answers.push_back(
        {message["id"], message.contains("error") ? message["error"]["code"].get<int>() : 0});
  }
  return answers;
}

TEST(LanguageServerRobustness, MalformedInputIsAnsweredOrSkippedAndTheServerGoesOn) {
  const std::string initialize = test::Framed({{"jsonrpc", "2.0"},
                                               {"id", 1},
                                               {"method", "initialize"},
                                               {"params", {{"capabilities", LspJson::object()}}}}) +
                                 test::Framed({{"jsonrpc", "2.0"}, {"method", "initialized"}});
  // Builds a message from raw bytes with a correct length, for bodies that are not JSON at all and
  // so could not be given as a JSON value.
  const auto frame = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string open = test::Framed({{"jsonrpc", "2.0"},
                                         {"method", "textDocument/didOpen"},
                                         {"params",
                                          {{"textDocument",
                                            {{"uri", kUri},
                                             {"languageId", "xml"},
                                             {"version", 1},
                                             {"text", "<root>\n</root>\n"}}}}}});
  // The id of an answer to a message whose own id could not be read, as JSON-RPC asks.
  const LspJson null;
  using Answer = std::pair<LspJson, int>;
  // -32700 is a parse error, -32600 an invalid request, -32601 an unknown method, -32602 invalid
  // params. In the case of the short length, 5 of the 44 bytes are taken as the body and are no
  // JSON; the other 39 are skipped up to the next header, so the shutdown spelled in them is never
  // carried out. Bad params in a notification bring a log line instead of an answer.
  const struct Case {
    const char* what;
    std::string bytes;
    std::vector<Answer> answers;  // before the shutdown's
    const char* log;              // a line the log holds
  } kCases[] = {
      {"a header name misspelt",
       "Content-Lenght: 2\r\n\r\n{}",
       {},
       "skipped a header without Content-Length"},
      {"a line that is no header", "hello\r\n\r\n", {}, "skipped a malformed header"},
      {"a header line that never ends",
       std::string(100000, 'a') + "\r\n\r\n",
       {},
       "skipped a malformed header"},
      {"a length that does not fit",
       "Content-Length: 99999999999999999999999\r\n\r\n",
       {},
       "skipped a malformed header"},
      {"a length too short: the rest is read as a header, up to the next one",
       "Content-Length: 5\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"shutdown\"}",
       {{null, -32700}},
       "skipped 39 bytes before a header"},
      {"invalid JSON", frame("{\"id\": 1,"), {{null, -32700}}, "no JSON"},
      {"ill-formed UTF-8",
       frame("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"x\xFF\"}"),
       {{null, -32700}},
       "no JSON"},
      {"no object", frame("[1,2]") + frame("42"), {{null, -32600}, {null, -32600}}, ""},
      {"an id of the wrong type",
       frame("{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"shutdown\"}"),
       {{null, -32600}},
       ""},
      {"a Content-Type beside the length",
       "Content-Type: application/json; charset=utf-8\r\n" +
           frame("{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"nothing\"}"),
       {{6, -32601}},
       ""},
      {"an unknown method",
       frame("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"nothing\"}"),
       {{7, -32601}},
       ""},
      {"params of the wrong types",
       frame("{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"textDocument/hover\",\"params\":"
             "{\"textDocument\":{\"uri\":\"file:///a\"},\"position\":\"x\"}}") +
           frame("{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"textDocument/"
                 "hover\",\"params\":\"x\"}") +
           frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":"
                 "{\"textDocument\":{\"uri\":\"file:///a\",\"version\":1,\"text\":5}}}"),
       {{8, -32602}, {9, -32602}},
       "textDocument/didOpen: invalid params"},
      {"a negative position",
       open + frame("{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"textDocument/hover\",\"params\":"
                    "{\"textDocument\":{\"uri\":\"file:///work/controller.xml\"},"
                    "\"position\":{\"line\":-1,\"character\":0}}}"),
       {{10, -32602}},
       ""},
      {"positions out of range are clamped",
       open + frame("{\"jsonrpc\":\"2.0\",\"id\":11,\"method\":\"textDocument/hover\",\"params\":"
                    "{\"textDocument\":{\"uri\":\"file:///work/controller.xml\"},"
                    "\"position\":{\"line\":4000000000,\"character\":99999999999}}}"),
       {{11, 0}},
       ""},
      {"JSON nested a hundred thousand deep",
       frame(std::string(100000, '[') + std::string(100000, ']')) +
           frame("{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"textDocument/"
                 "hover\",\"params\":{\"x\":" +
                 std::string(100000, '[') + std::string(100000, ']') + "}}"),
       {{null, -32600}, {12, -32602}},
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    // The bytes under test stand between a proper initialize and a proper shutdown and exit, so
    // each case also shows that the server finds its way back to the next message.
    const std::string input =
        dir.Write("in", initialize + c.bytes + test::Framed(Shutdown()) + test::Framed(Exit()));
    const test::ProcessResult r = test::RunTool(dir, {"lsp"}, {}, input);
    // Status 0 needs the shutdown and the exit behind the malformed bytes to have been read.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Answer> expected = c.answers;
    // The shutdown's answer comes last, after those the case expects, and has a result.
    expected.push_back({9999, 0});
    EXPECT_EQ(Answers(r.out), expected) << r.out;
    EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
  }
  // A length longer than what follows waits for the bytes, and the end of the input ends it.
  test::TempDir dir;
  // The header announces 1000 bytes and two follow. Neither a shutdown nor an exit arrives, hence
  // status 1, and the empty list of answers leaves out just the one to initialize.
  const std::string input = dir.Write("in", initialize + "Content-Length: 1000\r\n\r\n{}");
  const test::ProcessResult r = test::RunTool(dir, {"lsp"}, {}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Answers(r.out), (std::vector<Answer>{}));
  EXPECT_NE(r.err.find("cncfs lsp: the input ended inside a message"), std::string::npos) << r.err;
}

TEST(LanguageServerRobustness, AMessageAboveTheLimitIsSkippedWithoutBeingHeld) {
  // In the process, with a small limit, with and without the threads.
  for (const bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous);
    // The 200 characters of params alone take the body above 128 bytes, while the other three
    // messages stay below. It is a shutdown request with id 2, so had it been carried out, an
    // answer with that id would appear.
    const std::string big = test::Framed(
        {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}, {"params", std::string(200, 'x')}});
    // The source is given a pointer and a length, so the string is kept in this scope until the
    // server has returned.
    const auto input =
        std::make_shared<std::string>(test::Framed({{"jsonrpc", "2.0"},
                                                    {"id", 1},
                                                    {"method", "initialize"},
                                                    {"params", LspJson::object()}}) +
                                      big + test::Framed(Shutdown()) + test::Framed(Exit()));
    std::string out;
    std::string log;
    tool::lsp::ServerOptions options;
    // When synchronous the server works without its threads; both ways must give the same answers
    // and log.
    options.synchronous = synchronous;
    options.pause = 0ms;
    options.messageLimit = 128;
    // Runs until the exit message is read. The two callbacks append to strings of this scope,
    // which are looked at after the return.
    const int status = tool::lsp::RunLanguageServer(
        std::make_shared<tool::lsp::MemorySource>(input->data(), input->size()),
        [&](std::string_view bytes) { out += bytes; },
        [&](const std::string& line) { log += line + "\n"; }, options);
    EXPECT_EQ(status, 0);
    // The answer has a null id because the message is skipped without its body being read for one,
    // and the shutdown after it is answered as usual.
    EXPECT_EQ(Answers(out), (std::vector<std::pair<LspJson, int>>{{LspJson(), -32600}, {9999, 0}}));
    EXPECT_NE(log.find("above the limit of 128"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace cncfs
