// lumiflic-filter: the frame pipeline on raw video from standard input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "i18n/cli_text.h"
#include "pipeline/quoted_text.h"
#include "tools/filter_options.h"

namespace {

// Descriptors 0-2 that were closed at start get /dev/null, so that no file this
// program opens (the script, a device) takes their place and is read as frames or
// written to as output; the run still sees them as closed (-1).
void OccupyStandardDescriptors(int& in, int& out) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    if (fd == 0) in = -1;
    if (fd == 1) out = -1;
  }
}

int Run(int argc, char** argv) {
  using namespace lumiflic::filter;
  lumiflic::SetUpCommandLineTexts();
  using lumiflic::Quote;
  int in = 0, out = 1;
  OccupyStandardDescriptors(in, out);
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
      std::fprintf(stderr, "lumiflic-filter: cannot read script %s: %s\n",
                   Quote(options.scriptPath).c_str(), std::strerror(errno));
      return 2;
    }
    // The script and the frames cannot both be read from one file (--script
    // /dev/stdin): each would take the other's bytes.
    struct stat st {
    }, input{};
    if (in >= 0 && fstat(scriptFd, &st) == 0 && fstat(in, &input) == 0 &&
        st.st_dev == input.st_dev && st.st_ino == input.st_ino) {
      std::fprintf(stderr,
                   "lumiflic-filter: script %s is the frames' input (standard input); give "
                   "the script another file\n",
                   Quote(options.scriptPath).c_str());
      return 2;
    }
    // A script file is checked whole before any output; one that arrives through a
    // pipe is checked line by line as it runs.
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
        std::fprintf(stderr, "lumiflic-filter: cannot read script %s: %s\n",
                     Quote(options.scriptPath).c_str(), std::strerror(errno));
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
  if (scriptFd < 0) return RunFilter(options, static_cast<EventSource*>(nullptr), in, out, stderr);
  ScriptReader script(scriptFd, options.scriptPath, options);
  return RunFilter(options, &script, in, out, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // What the memory check cannot foresee (memory taken by others meanwhile, a
  // thread the system will not start) ends the run as a refusal does, with a
  // message rather than an abort.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("lumiflic-filter: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "lumiflic-filter: %s\n", e.what());
  }
  return 2;
}
