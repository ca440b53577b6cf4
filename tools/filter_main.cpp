// lumiflic-filter: the frame pipeline on raw video from standard input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "i18n/cli_text.h"
#include "tools/filter_options.h"

int main(int argc, char** argv) {
  using namespace lumiflic::filter;
  lumiflic::SetUpCommandLineTexts();
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  if (auto error = ParseOptions(args, options)) {
    std::fprintf(stderr, "lumiflic-filter: %s\nTry 'lumiflic-filter --help'.\n", error->c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }

  int scriptFd = -1;
  if (!options.scriptPath.empty()) {
    scriptFd = open(options.scriptPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (scriptFd < 0) {
      std::fprintf(stderr, "lumiflic-filter: cannot read script '%s': %s\n",
                   options.scriptPath.c_str(), std::strerror(errno));
      return 2;
    }
    // A script file is checked whole before any output; one that arrives through a
    // pipe is checked line by line as it runs.
    struct stat st {};
    if (fstat(scriptFd, &st) == 0 && S_ISREG(st.st_mode)) {
      ScriptReader check(scriptFd, options.scriptPath, options);
      Event e;
      std::string error;
      while (check.Next(e, error)) {
      }
      if (!error.empty()) {
        std::fprintf(stderr, "lumiflic-filter: %s\n", error.c_str());
        return 2;
      }
      if (lseek(scriptFd, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "lumiflic-filter: cannot read script '%s': %s\n",
                     options.scriptPath.c_str(), std::strerror(errno));
        return 2;
      }
    }
  }

  // Pipes of 1 MiB (the most an unprivileged process may ask) carry a 1080p
  // picture in six turns rather than a hundred; where the system says no, the
  // pipes stay as they are.
  for (int fd : {0, 1}) (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);

  // A closed output pipe and a file-size limit are reported as failed writes, not
  // signals.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (scriptFd < 0) return RunFilter(options, static_cast<EventSource*>(nullptr), 0, 1, stderr);
  ScriptReader script(scriptFd, options.scriptPath, options);
  return RunFilter(options, &script, 0, 1, stderr);
}
