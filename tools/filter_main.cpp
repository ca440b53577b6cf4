// lumiflic-filter: the frame pipeline on raw video from standard input.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/filter_options.h"

int main(int argc, char** argv) {
  using namespace lumiflic::filter;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  if (auto error = ParseOptions(args, options)) {
    std::fprintf(stderr, "lumiflic-filter: %s\nTry 'lumiflic-filter --help'.\n", error->c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage(), stdout);
    return 0;
  }

  std::vector<Event> script;
  if (!options.scriptPath.empty()) {
    std::ifstream file(options.scriptPath, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
      std::fprintf(stderr, "lumiflic-filter: cannot read script '%s'\n",
                   options.scriptPath.c_str());
      return 2;
    }
    if (auto error = ParseScript(text.str(), options, script)) {
      std::fprintf(stderr, "lumiflic-filter: %s\n", error->c_str());
      return 2;
    }
  }

  // A closed output pipe is reported as a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Output blocks of half a pipe let the reader drain one while the next is
  // written; a buffer larger than the pipe makes writer and reader take turns.
  static char inBuffer[1 << 20], outBuffer[32 << 10];
  std::setvbuf(stdin, inBuffer, _IOFBF, sizeof inBuffer);
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  return RunFilter(options, options.scriptPath.empty() ? nullptr : &script, stdin, stdout, stderr);
}
