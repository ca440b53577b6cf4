// The filter's option and script parsers on any arguments and any script text, and
// for small frames a whole run over the remaining bytes as input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tools/filter_options.h"

namespace {

using namespace lumiflic;
using namespace lumiflic::filter;

void CheckOptions(const Options& o) {
  if (o.help) return;
  FUZZ_CHECK(o.width >= 1 && o.height >= 1);
  FUZZ_CHECK(o.FrameBytes() <= UINT32_MAX);
  FUZZ_CHECK(IsKnownMode(o.effect));
  if (o.region) FUZZ_CHECK(RegionWithinFrame(*o.region, o.width, o.height));
}

void CheckEvents(const std::vector<Event>& events, const Options& o) {
  int line = 0;
  for (const Event& e : events) {
    FUZZ_CHECK(e.line > line);
    line = e.line;
    if (e.kind == EventKind::kRegion) FUZZ_CHECK(RegionWithinFrame(e.region, o.width, o.height));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> args(in.ConsumeIntegralInRange(0, 8));
  for (std::string& a : args) a = in.ConsumeRandomLengthString(40);
  const std::string script = in.ConsumeRandomLengthString(2000);
  const std::vector<uint8_t> input = in.ConsumeRemainingBytes<uint8_t>();

  Options options;
  const auto error = ParseOptions(args, options);
  Options again;
  FUZZ_CHECK(ParseOptions(args, again) == error);
  if (error) {
    FUZZ_CHECK(!error->empty());
    options = Options{};
    options.width = 8;
    options.height = 6;
  } else {
    CheckOptions(options);
    if (options.help) return 0;
  }

  std::vector<Event> events;
  const auto scriptError = ParseScript(script, options, events);
  if (scriptError) {
    FUZZ_CHECK(scriptError->rfind("script line ", 0) == 0);
    return 0;
  }
  CheckEvents(events, options);

  // A whole run, for frames small enough to keep the fuzzer fast.
  if (error || options.FrameBytes() > 4096 || events.size() > 256) return 0;
  std::FILE* source = std::tmpfile();
  std::FILE* sink = std::fopen("/dev/null", "wb");
  std::FILE* messages = std::fopen("/dev/null", "wb");
  FUZZ_CHECK(source != nullptr && sink != nullptr && messages != nullptr);
  if (!input.empty()) std::fwrite(input.data(), 1, input.size(), source);
  std::rewind(source);
  const int status = RunFilter(options, script.empty() ? nullptr : &events, fileno(source),
                               fileno(sink), messages);
  const bool whole = input.size() % options.FrameBytes() == 0;
  FUZZ_CHECK(status == 0 || status == 1);
  // Without a script every frame is one tick, so the status says whether the input
  // ended on a frame boundary.
  if (script.empty()) FUZZ_CHECK(status == (whole ? 0 : 1));
  std::fclose(source);
  std::fclose(sink);
  std::fclose(messages);
  return 0;
}
