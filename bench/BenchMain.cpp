// cncfs_bench: times the library's six functions, as a host calls them, on descriptions and
// drive-map files generated at start-up, next to pugixml and rapidxml reading the same text, and
// ends with a table of the medians: one row per shape and size. With --tools (or --tools-only)
// the tools table follows: the cncfs command of the same build run on the real descriptions
// (ToolsTable.h).
//
// Own options (the others go to Google Benchmark):
//   --sizes=LIST           counts to generate, comma-separated, k and M allowed (default
//                          1k,10k,100k; also from the environment variable CNCFS_BENCH_SIZES)
//   --full                 the default sizes, 200k and 1M
//   --variant=S               which of the generator's pseudo-random sequences (1)
//   --min-time=SECONDS     the least time each case runs per repetition (Google Benchmark's own)
//   --listing-budget=SECONDS
//                          the longest one full listing may take; a listing stopped there reports
//                          the records it got through (10)
//   --keep=DIR             write the files into DIR and keep them (default: a temporary
//                          directory, removed at the end)
//   --table-only           Google Benchmark's report to standard error, only the table to
//                          standard output
//   --tools                after the table, the tools table for the real description of each
//                          size
//   --tools-only           only the tools table: nothing of the library is benchmarked, only
//                          the real descriptions are generated
//   --command=FILE         the cncfs command the tools table runs (default: this build's; the
//                          LoadXML it is set against is this build's in any case)
//   --page-script=FILE     the script that reads the report page's timings in a browser
//                          (default: tests/tools/commands/report_page.py of the source tree),
//                          run by the interpreter in the environment variable PYTHON
//                          (default /usr/bin/python3)
//   --page-timeout=SECONDS the longest the page script may take for one page (120; 0: no
//                          limit)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DescriptionGenerator.h"
#include "TextTable.h"
#include "ToolsTable.h"
#include "cncfs.h"

namespace cncfs::bench {

namespace {

struct Options {
  std::vector<uint32_t> sizes{1000, 10000, 100000};
  uint64_t variant = 1;
  double minTime = 0;  // 0: Google Benchmark's default
  double listingBudget = 10;
  std::string keep;
  bool tableOnly = false;
  bool tools = false;
  bool toolsOnly = false;
  std::string command = CNCFS_COMMAND;
  std::string pageScript = CNCFS_PAGE_SCRIPT;
  double pageTimeout = 120;
};

// The files of one row: a description in text and binary form (deep: binary only), or a
// drive-map file.
struct Input {
  std::string shape;  // "real", "wide", "deep" or "drivemap"
  uint32_t count = 0;
  uint64_t elements = 0;  // elements of the description, or entries of the drive map
  std::string xml;
  std::string kvx;
  std::string map;
  uint64_t xmlBytes = 0;
  uint64_t kvxBytes = 0;
  uint64_t mapBytes = 0;
};

// What a case found besides its time: the peak memory of one load, a listing's records.
struct Note {
  int64_t rssBytes = -2;  // -2 not measured yet, -1 the load failed
  uint64_t records = 0;
  bool partial = false;  // the listing reached its budget
  std::string failure;
};

// The medians of each case, by case name: seconds per iteration; for loads and parses the seconds
// of giving the result back (UnLoad, freeing the document), timed apart; for listings, seconds
// per record (each repetition's own records: a listing stopped at its budget gets through a few
// more or fewer).
struct Median {
  double seconds = NAN;
  double release = NAN;
  double perRecord = NAN;
};
std::map<std::string, Median> g_medians;
std::map<std::string, Note> g_notes;
Options g_options;

std::string CaseName(const char* what, const Input& input) {
  return std::string(what) + "/" + input.shape + "/" + std::to_string(input.count);
}

uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(bytes);
}

long MaxRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The peak resident memory one LoadXML adds, in bytes; -1 when the load fails. The load runs in a
// child process: fork gives the child a high-water mark of its own, starting at its resident
// size, so ru_maxrss after the load less ru_maxrss before it is what the load added, whatever
// this process did before. Free heap memory is given back first, so that the child's load cannot
// reuse resident pages unseen.
int64_t PeakRssOfLoad(const std::string& description, const std::string& driveMap) {
  malloc_trim(0);
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    int64_t added = -1;
    const long before = MaxRssKilobytes();
    if (LoadXML(description.c_str(), driveMap.empty() ? nullptr : driveMap.c_str()) == 1) {
      added = static_cast<int64_t>(MaxRssKilobytes() - before) * 1024;
    }
    const bool sent = write(channel[1], &added, sizeof added) == sizeof added;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  int64_t added = -1;
  if (child < 0 || read(channel[0], &added, sizeof added) != sizeof added) added = -1;
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return added;
}

// The time per item of each iteration, which Google Benchmark shows in seconds with a prefix
// ("4.4us").
benchmark::Counter TimePer(double items) {
  return benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Failed(benchmark::State& state, Note& note, const std::string& why) {
  note.failure = why;
  state.SkipWithError(why.c_str());
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// Times what a case does as two steps, each with the clock: the iteration's time is the first
// step's (a case with manual time), the second step's goes to the counter "release", averaged over
// the iterations.
class TwoSteps {
 public:
  explicit TwoSteps(benchmark::State& state) : state_(state) {}
  ~TwoSteps() {
    state_.counters["release"] = benchmark::Counter(released_, benchmark::Counter::kAvgIterations);
  }
  void First(double seconds) { state_.SetIterationTime(seconds); }
  void Second(double seconds) { released_ += seconds; }

 private:
  benchmark::State& state_;
  double released_ = 0;
};

// LoadXML of a description, and of a small one with a drive-map file; the UnLoad after each load
// is timed apart. The first run of a case also measures the load's peak memory.
void BenchLoad(benchmark::State& state, const std::string& name, const std::string& description,
               const std::string& driveMap, uint64_t bytes, uint64_t elements) {
  Note& note = g_notes[name];
  if (note.rssBytes == -2) note.rssBytes = PeakRssOfLoad(description, driveMap);
  const char* map = driveMap.empty() ? nullptr : driveMap.c_str();
  TwoSteps steps(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool loaded = LoadXML(description.c_str(), map) == 1;
    const Clock::time_point loadedAt = Clock::now();
    UnLoad();
    const Clock::time_point end = Clock::now();
    if (!loaded) {
      Failed(state, note, "LoadXML failed");
      break;
    }
    steps.First(SecondsSince(start, loadedAt));
    steps.Second(SecondsSince(loadedAt, end));
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(elements) * state.iterations());
  state.counters["time_per_element"] = TimePer(static_cast<double>(elements));
  state.counters["peak_rss_per_byte"] =
      static_cast<double>(note.rssBytes) / static_cast<double>(bytes);
}

// Counts what a reader has to look at, so that nothing of the visit can be left out.
uint64_t VisitAll(const pugi::xml_document& document) {
  uint64_t seen = 0;
  pugi::xml_node node = document.first_child();
  while (node) {
    seen += static_cast<unsigned char>(node.name()[0]) + 1;
    for (pugi::xml_attribute attribute : node.attributes()) {
      seen += static_cast<unsigned char>(attribute.name()[0]) +
              static_cast<unsigned char>(attribute.value()[0]);
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return seen;
}

// pugixml reading the same file: read, parse, visit every node and attribute; freeing the
// document is timed apart, as UnLoad is.
void BenchPugixml(benchmark::State& state, const std::string& name, const Input& input) {
  Note& note = g_notes[name];
  pugi::xml_document document;
  TwoSteps steps(state);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!document.load_file(input.xml.c_str())) {
      Failed(state, note, "pugixml cannot parse the file");
      break;
    }
    benchmark::DoNotOptimize(VisitAll(document));
    const Clock::time_point parsed = Clock::now();
    document.reset();
    const Clock::time_point end = Clock::now();
    steps.First(SecondsSince(start, parsed));
    steps.Second(SecondsSince(parsed, end));
  }
  state.SetBytesProcessed(static_cast<int64_t>(input.xmlBytes) * state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(input.elements) * state.iterations());
  state.counters["time_per_element"] = TimePer(static_cast<double>(input.elements));
}

// rapidxml reading the same file: read it into memory and parse it in place, nothing more (the
// parse alone, the least any reader of the text must do); giving the document's memory back is
// timed apart.
void BenchRapidxml(benchmark::State& state, const std::string& name, const Input& input) {
  Note& note = g_notes[name];
  TwoSteps steps(state);
  std::vector<char> text;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    text.resize(input.xmlBytes + 1);
    std::FILE* file = std::fopen(input.xml.c_str(), "rb");
    const std::size_t got = file != nullptr ? std::fread(text.data(), 1, input.xmlBytes, file) : 0;
    if (file != nullptr) std::fclose(file);
    text[got] = '\0';
    auto* document = new rapidxml::xml_document<char>();
    bool parsed = true;
    try {
      document->parse<rapidxml::parse_non_destructive>(text.data());
    } catch (const rapidxml::parse_error&) {
      parsed = false;
    }
    benchmark::DoNotOptimize(document->first_node());
    const Clock::time_point read = Clock::now();
    delete document;
    text.clear();
    text.shrink_to_fit();
    const Clock::time_point end = Clock::now();
    if (!parsed) {
      Failed(state, note, "rapidxml cannot parse the file");
      break;
    }
    steps.First(SecondsSince(start, read));
    steps.Second(SecondsSince(read, end));
  }
  state.SetBytesProcessed(static_cast<int64_t>(input.xmlBytes) * state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(input.elements) * state.iterations());
}

// Everything a user of level 0 sees: the top-level elements, then the children of every
// directory, depth first without recursion (a deep description is a million levels deep). Each
// array is given back at once. Stops once budget seconds are over (*partial set).
uint64_t ListEverything(double budget, bool* partial) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t records = 0;
  std::vector<std::string> directories;
  ElementInfo* array = nullptr;
  int count = 0;
  if (GetRootElements(&array, &count) != 0) return 0;
  for (;;) {
    for (int i = 0; i < count; ++i) {
      if (array[i].kind & 1) directories.emplace_back(array[i].id);
    }
    records += static_cast<uint64_t>(count);
    if (count > 0) ReleaseElementArray(&array, count);
    if (directories.empty()) return records;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (spent.count() > budget) {
      *partial = true;
      return records;
    }
    const std::string id = std::move(directories.back());
    directories.pop_back();
    const char* key = id.c_str();
    count = 0;
    if (GetElements(&key, &array, &count) != 0) count = 0;
  }
}

void BenchListing(benchmark::State& state, const std::string& name, const Input& input) {
  Note& note = g_notes[name];
  if (LoadXML(input.kvx.c_str(), nullptr) != 1) {
    Failed(state, note, "LoadXML failed");
    return;
  }
  SetAccLvl(0);
  uint64_t records = 0;  // of the last listing
  uint64_t total = 0;
  bool partial = false;
  for (auto _ : state) {
    records = ListEverything(g_options.listingBudget, &partial);
    total += records;
  }
  UnLoad();
  note.records = records;
  note.partial = partial;
  state.SetItemsProcessed(static_cast<int64_t>(total));
  state.counters["records"] = static_cast<double>(records);
  state.counters["time_per_record"] = benchmark::Counter(
      static_cast<double>(total), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A case timed by the wall clock, or (twoSteps) by the time its first step reports.
void Register(const std::string& name, std::function<void(benchmark::State&)> run,
              bool twoSteps = false) {
  benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(name.c_str(), run);
  bench->Unit(benchmark::kMillisecond);
  if (twoSteps) {
    bench->UseManualTime();
  } else {
    bench->UseRealTime();
  }
  if (g_options.minTime > 0) bench->MinTime(g_options.minTime);
  g_notes[name];
}

// The small description that the drive-map loads take; its load alone is a case of its own, so
// that the table can give what the drive map adds.
const Input* g_small = nullptr;

void RegisterCases(const std::vector<Input>& inputs) {
  for (const Input& in : inputs) {
    if (in.shape == "drivemap") {
      const std::string name = CaseName("DriveMap", in);
      Register(
          name,
          [&in, name](benchmark::State& state) {
            BenchLoad(state, name, g_small->xml, in.map, in.mapBytes, in.elements);
          },
          true);
      continue;
    }
    if (!in.xml.empty()) {
      const std::string text = CaseName("LoadXML", in);
      Register(
          text,
          [&in, text](benchmark::State& state) {
            BenchLoad(state, text, in.xml, "", in.xmlBytes, in.elements);
          },
          true);
      if (&in == g_small) continue;
      const std::string pugi = CaseName("pugixml", in);
      Register(
          pugi, [&in, pugi](benchmark::State& state) { BenchPugixml(state, pugi, in); }, true);
      const std::string rapid = CaseName("rapidxml", in);
      Register(
          rapid, [&in, rapid](benchmark::State& state) { BenchRapidxml(state, rapid, in); }, true);
    }
    const std::string binary = CaseName("LoadKvx", in);
    Register(
        binary,
        [&in, binary](benchmark::State& state) {
          BenchLoad(state, binary, in.kvx, "", in.kvxBytes, in.elements);
        },
        true);
    const std::string listing = CaseName("Listing", in);
    Register(listing,
             [&in, listing](benchmark::State& state) { BenchListing(state, listing, in); });
  }
}

// Keeps the medians (or, with one repetition, the single runs) for the table, and passes every
// run on to Google Benchmark's own report, in colour on a terminal only.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  explicit TableReporter(bool terminal)
      : ConsoleReporter(terminal ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || medians_.count(name) != 0)) continue;
      if (median) medians_.insert(name);
      Median& kept = g_medians[name];
      kept.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto perRecord = run.counters.find("time_per_record");
      if (perRecord != run.counters.end()) kept.perRecord = perRecord->second.value;
      const auto release = run.counters.find("release");
      if (release != run.counters.end()) kept.release = release->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians_;
};

// The medians of a case that ran without failing; NaN otherwise.
Median MedianOf(const std::string& name) {
  const auto found = g_medians.find(name);
  if (found == g_medians.end() || !g_notes[name].failure.empty()) return Median();
  return found->second;
}

double Seconds(const std::string& name) {
  return MedianOf(name).seconds;
}

// The seconds of giving back what a case made: UnLoad, freeing a parser's document.
double Release(const std::string& name) {
  return MedianOf(name).release;
}

// The peak resident memory one load of a case added; NaN when it was not measured.
double RssBytes(const std::string& name) {
  const Note& note = g_notes[name];
  return note.rssBytes >= 0 ? static_cast<double>(note.rssBytes) : NAN;
}

// The columns of the table, with the header of each.
const std::vector<std::string> kHeader = {"shape",
                                          "N",
                                          "MB",
                                          "LoadXML ms",
                                          "UnLoad ms",
                                          "pugixml ms",
                                          "free ms",
                                          "ratio",
                                          "rapidxml ms",
                                          ".kvx ms",
                                          ".kvx UnLoad ms",
                                          ".kvx/text",
                                          "listing ns/record",
                                          "RSS/file",
                                          ".kvx RSS/file",
                                          "ns/element"};

std::vector<std::string> DriveMapRow(const Input& in) {
  // What the drive map adds to the load of the small description, and to its UnLoad.
  const std::string name = CaseName("DriveMap", in);
  const std::string alone = CaseName("LoadXML", *g_small);
  const double load = Seconds(name) - Seconds(alone);
  const double unload = Release(name) - Release(alone);
  const double bytes = static_cast<double>(in.mapBytes);
  std::vector<std::string> row = {in.shape, std::to_string(in.count), Number(bytes / 1e6),
                                  Number(load * 1e3), Number(unload * 1e3)};
  while (row.size() < kHeader.size() - 3) row.push_back("-");
  row.push_back(Number((RssBytes(name) - RssBytes(alone)) / bytes));
  row.push_back("-");
  row.push_back(Number((load + unload) * 1e9 / static_cast<double>(in.elements)));
  return row;
}

std::vector<std::string> DescriptionRow(const Input& in, std::vector<std::string>* notes) {
  const std::string textName = CaseName("LoadXML", in);
  const std::string pugiName = CaseName("pugixml", in);
  const std::string binaryName = CaseName("LoadKvx", in);
  const double text = Seconds(textName);
  const double textUnload = Release(textName);
  const double pugi = Seconds(pugiName);
  const double pugiFree = Release(pugiName);
  const double rapid = Seconds(CaseName("rapidxml", in));
  const double binary = Seconds(binaryName);
  const double binaryUnload = Release(binaryName);
  const std::string listingName = CaseName("Listing", in);
  const double perRecord = MedianOf(listingName).perRecord;
  const Note& listed = g_notes[listingName];
  const bool hasText = !in.xml.empty();
  const auto xmlBytes = static_cast<double>(in.xmlBytes);
  const auto kvxBytes = static_cast<double>(in.kvxBytes);
  const auto elements = static_cast<double>(in.elements);
  std::string listing = Number(perRecord * 1e9);
  if (listed.partial && std::isfinite(perRecord)) {
    listing += "*";
    notes->push_back("* " + listingName + ": stopped at the listing budget after " +
                     std::to_string(listed.records) + " of " + std::to_string(in.elements) +
                     " records");
  }
  return {in.shape,
          std::to_string(in.count),
          Number((hasText ? xmlBytes : kvxBytes) / 1e6),
          Number(text * 1e3),
          Number(textUnload * 1e3),
          Number(pugi * 1e3),
          Number(pugiFree * 1e3),
          Number((text + textUnload) / (pugi + pugiFree)),
          Number(rapid * 1e3),
          Number(binary * 1e3),
          Number(binaryUnload * 1e3),
          Number((binary + binaryUnload) / (text + textUnload)),
          listing,
          Number(RssBytes(textName) / xmlBytes),
          Number(RssBytes(binaryName) / kvxBytes),
          Number((hasText ? text + textUnload : binary + binaryUnload) * 1e9 / elements)};
}

void PrintTable(const std::vector<Input>& inputs) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes;
  for (const Input& in : inputs) {
    if (&in == g_small) continue;
    rows.push_back(in.shape == "drivemap" ? DriveMapRow(in) : DescriptionRow(in, &notes));
  }

  const std::string table = FormatTable(kHeader, rows);
  std::fputs(table.c_str(), stdout);
  std::printf(
      "Medians. MB: the XML file (deep: the .kvx file; drivemap: the drive-map file).\n"
      "LoadXML ms: LoadXML of the text; UnLoad ms: the UnLoad after it, timed apart; drivemap:\n"
      "what the drive map adds to LoadXML and UnLoad of a small description (%s + %s ms\n"
      "alone). pugixml ms: read, parse, visit every node and attribute; free ms: freeing its\n"
      "document. ratio: (LoadXML + UnLoad) / (pugixml + free). rapidxml ms: read and parse in\n"
      "place, nothing more. .kvx ms, .kvx UnLoad ms: the same of the binary form; .kvx/text:\n"
      "(.kvx + its UnLoad) / (LoadXML + UnLoad). listing: GetRootElements, then GetElements on\n"
      "every directory, at level 0. RSS/file: the peak resident memory one load adds\n"
      "(ru_maxrss of a forked child) / file size. ns/element: LoadXML + UnLoad of the text (deep:\n"
      "of the .kvx; drivemap: per entry).\n",
      Number(Seconds(CaseName("LoadXML", *g_small)) * 1e3).c_str(),
      Number(Release(CaseName("LoadXML", *g_small)) * 1e3).c_str());
  for (const std::string& note : notes) std::puts(note.c_str());
  for (const auto& [name, note] : g_notes) {
    if (!note.failure.empty()) std::printf("%s failed: %s\n", name.c_str(), note.failure.c_str());
  }
}

bool Fail(const std::string& message) {
  std::cerr << "cncfs_bench: " << message << '\n';
  return false;
}

bool ParseSizes(const std::string& list, std::vector<uint32_t>* sizes) {
  sizes->clear();
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    uint64_t count = 0;
    if (!ParseCount(list.substr(start, end - start), &count) || count == 0 || count > UINT32_MAX) {
      return Fail("not a list of sizes: " + list);
    }
    sizes->push_back(static_cast<uint32_t>(count));
    start = end + 1;
  }
  return true;
}

bool ParseSeconds(const std::string& text, double* seconds) {
  char* end = nullptr;
  *seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && *seconds >= 0;
}

// Takes this program's options out of argv; the rest is Google Benchmark's.
bool ParseOptions(int* argc, char** argv, Options* options) {
  if (const char* sizes = std::getenv("CNCFS_BENCH_SIZES")) {
    if (!ParseSizes(sizes, &options->sizes)) return false;
  }
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&arg](const char* option) -> const char* {
      const std::size_t n = std::strlen(option);
      return arg.compare(0, n, option) == 0 ? arg.c_str() + n : nullptr;
    };
    if (const char* v = value("--sizes=")) {
      if (!ParseSizes(v, &options->sizes)) return false;
    } else if (arg == "--full") {
      options->sizes = {1000, 10000, 100000, 200000, 1000000};
    } else if (const char* v = value("--variant=")) {
      if (!ParseCount(v, &options->variant)) return Fail("not a variant: " + arg);
    } else if (const char* v = value("--min-time=")) {
      if (!ParseSeconds(v, &options->minTime)) return Fail("not a time: " + arg);
    } else if (const char* v = value("--listing-budget=")) {
      if (!ParseSeconds(v, &options->listingBudget)) return Fail("not a time: " + arg);
    } else if (const char* v = value("--keep=")) {
      options->keep = v;
    } else if (arg == "--table-only") {
      options->tableOnly = true;
    } else if (arg == "--tools") {
      options->tools = true;
    } else if (arg == "--tools-only") {
      options->tools = true;
      options->toolsOnly = true;
    } else if (const char* v = value("--command=")) {
      options->command = v;
    } else if (const char* v = value("--page-script=")) {
      options->pageScript = v;
    } else if (const char* v = value("--page-timeout=")) {
      if (!ParseSeconds(v, &options->pageTimeout)) return Fail("not a time: " + arg);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return true;
}

// Writes every input file into directory; for the tools table alone, only the real descriptions.
bool Generate(const std::string& directory, std::vector<Input>* inputs) {
  std::string error;
  const uint64_t variant = g_options.variant;
  const auto path = [&directory](const std::string& name) { return directory + "/" + name; };
  Input small;
  small.shape = "small";
  small.count = 64;
  small.elements = 64;
  small.xml = path("small.xml");
  if (!WriteTextDescription(Shape::kReal, small.count, variant, small.xml, &error)) {
    return Fail(error);
  }
  small.xmlBytes = FileBytes(small.xml);
  inputs->push_back(small);
  for (uint32_t count : g_options.sizes) {
    const std::string n = std::to_string(count);
    std::cerr << "cncfs_bench: generating the files of N = " << n << '\n';
    for (Shape shape : {Shape::kReal, Shape::kWide, Shape::kDeep}) {
      if (g_options.toolsOnly && shape != Shape::kReal) continue;
      Input in;
      in.shape = ShapeName(shape);
      in.count = count;
      in.elements = shape == Shape::kWide ? uint64_t{count} + 1 : count;
      in.kvx = path(in.shape + "-" + n + ".kvx");
      if (shape == Shape::kDeep) {
        if (!WriteBinaryDescription(shape, count, variant, in.kvx, &error)) return Fail(error);
      } else {
        in.xml = path(in.shape + "-" + n + ".xml");
        if (!WriteTextDescription(shape, count, variant, in.xml, &error) ||
            !CompileDescription(in.xml, in.kvx, &error)) {
          return Fail(error);
        }
        in.xmlBytes = FileBytes(in.xml);
      }
      in.kvxBytes = FileBytes(in.kvx);
      inputs->push_back(in);
    }
    if (g_options.toolsOnly) continue;
    Input map;
    map.shape = "drivemap";
    map.count = count;
    map.elements = count;
    map.map = path("drivemap-" + n + ".map");
    if (!WriteDriveMap(count, variant, map.map, &error)) return Fail(error);
    map.mapBytes = FileBytes(map.map);
    inputs->push_back(map);
  }
  return true;
}

// The tools table for the real descriptions among inputs; false when a command failed.
bool RunTools(const std::string& directory, const std::vector<Input>& inputs) {
  ToolsInput tiny;
  tiny.count = 1;
  tiny.elements = 1;
  tiny.xml = directory + "/tiny.xml";
  std::string error;
  if (!WriteTextDescription(Shape::kReal, tiny.count, g_options.variant, tiny.xml, &error)) {
    return Fail(error);
  }
  std::vector<ToolsInput> real;
  for (const Input& in : inputs) {
    if (in.shape != "real") continue;
    ToolsInput described;
    described.count = in.count;
    described.elements = in.elements;
    described.xml = in.xml;
    described.kvx = in.kvx;
    real.push_back(described);
  }
  ToolsSettings settings;
  settings.command = g_options.command;
  const char* python = std::getenv("PYTHON");
  settings.python = python != nullptr && *python != '\0' ? python : "/usr/bin/python3";
  settings.pageScript = g_options.pageScript;
  settings.pageTimeout = g_options.pageTimeout;
  settings.directory = directory;
  return PrintToolsTable(settings, tiny, real);
}

int Run(int argc, char** argv) {
  if (!ParseOptions(&argc, argv, &g_options)) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  std::string directory = g_options.keep;
  if (directory.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cncfs-bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      Fail("cannot make a temporary directory in " + pattern);
      return 1;
    }
    directory = pattern;
  } else {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
  }

  std::vector<Input> inputs;
  const bool generated = Generate(directory, &inputs);
  int status = 1;
  if (generated) {
    if (!g_options.toolsOnly) {
      g_small = &inputs.front();
      RegisterCases(inputs);
      // With --table-only Google Benchmark's report goes to standard error.
      const int report = g_options.tableOnly ? STDERR_FILENO : STDOUT_FILENO;
      TableReporter reporter(isatty(report) == 1);
      if (g_options.tableOnly) reporter.SetOutputStream(&std::cerr);
      benchmark::RunSpecifiedBenchmarks(&reporter);
      PrintTable(inputs);
      if (g_options.tools) std::puts("");
    }
    benchmark::Shutdown();
    status = !g_options.tools || RunTools(directory, inputs) ? 0 : 1;
  }
  if (g_options.keep.empty()) {
    std::error_code error;
    std::filesystem::remove_all(directory, error);
  }
  return status;
}

}  // namespace

}  // namespace cncfs::bench

int main(int argc, char** argv) {
  // The tools table starts this program again for some of its measures.
  int status = 0;
  if (cncfs::bench::RunToolsHelper(argc, argv, &status)) return status;
  return cncfs::bench::Run(argc, argv);
}
