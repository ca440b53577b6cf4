/*
 * Turns a command line and an event script into checked Options and Events, so that RunFilter
 * meets values already known to be in range. ParseOptions has to run first: script regions are
 * checked against the width and height it stores, and MemoryRefusal works out its need from the
 * same Options. ScriptReader takes bytes from a descriptor or from text, cuts them into lines and
 * passes each to ParseScriptLine until one yields an event. ParseScript drives the same reader to
 * the end, so a script in memory and one from a pipe obey the same rules.
 */
#include "tools/filter_options.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "effects/effects.h"
#include "effects/keys.h"
#include "i18n/cli_text.h"
#include "output/loopback/loopback_writer.h"
#include "pipeline/quoted_text.h"
#include "pipeline/translatable.h"
#include "pipeline/unit_texts.h"

namespace lumiflic::filter {

namespace {

// Option values and script lines are shown up to this many bytes.
constexpr size_t kShown = 60;

// Hides lumiflic::Quote for unqualified calls in this namespace, so the messages built here all
// share the kShown limit.
std::string Quote(std::string_view s) {
  return lumiflic::Quote(s, kShown);
}

// Accepts a field only when the whole of it is one number that fits T. On false `out` may already
// have changed: "12x" stores 12 before the leftover "x" is noticed.
template <typename T>
bool ParseInt(std::string_view s, T& out) {
  if (s.empty()) return false;
  // std::from_chars takes a minus for signed types but never a plus, so a leading plus is removed
  // by hand.
  if (s.front() == '+') {
    // One sign at most: "+-5" is no number.
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  }
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  // An overflow shows up in `ec`, trailing characters in `p`; both have to be tested.
  return ec == std::errc() && p == end;
}

// Splits on `sep`; an empty field stays an empty field.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The words of a script line, without allocating: a script may run for ever, a
// line at a time. No event has more than five; a sixth word is kept only to be
// refused.
struct Words {
  static constexpr size_t kMax = 6;
  std::string_view word[kMax];
  size_t count = 0;

  // Words are cut at blanks, tabs and carriage returns, so a line ending in CR LF needs no
  // treatment of its own. They are views into `s`, which must outlive this object.
  explicit Words(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && count < kMax) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
      // Trailing blanks leave j equal to i, and no empty word is stored.
      if (j > i) word[count++] = s.substr(i, j - i);
      i = j;
    }
  }
  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  // The index is not checked against `count`, so callers test the number of words first.
  std::string_view operator[](size_t k) const { return word[k]; }
};

// Writes width and height only after both have passed, so a refused value leaves `out` as it was.
std::optional<std::string> ParseSize(std::string_view v, Options& out) {
  const auto parts = Split(v, 'x');
  // Wider than the 16-bit fields on purpose: 70000 still parses and gets the range message, where
  // a 16-bit parse would fail as if it were no number. A minus sign fails to parse, because the
  // type is unsigned.
  uint32_t w = 0, h = 0;
  if (parts.size() != 2 || !ParseInt(parts[0], w) || !ParseInt(parts[1], h)) {
    return "--size " + Quote(v) + ": expected WIDTHxHEIGHT, e.g. 640x480";
  }
  if (w < 1 || w > 65535 || h < 1 || h > 65535) {
    return "--size " + Quote(v) + ": width and height must each be 1..65535";
  }
  out.width = static_cast<uint16_t>(w);
  out.height = static_cast<uint16_t>(h);
  return std::nullopt;
}

// A value that parses as a number is settled as a number: one outside the table gives nothing and
// is not tried as a name. Names must match exactly, case included.
std::optional<EffectMode> EffectByName(std::string_view v) {
  int n = 0;
  if (ParseInt(v, n)) {
    if (n >= 0 && n < kEffectModeCount) return static_cast<EffectMode>(n);
    return std::nullopt;
  }
  for (const EffectInfo& e : kEffectTable) {
    if (v == e.cliName) return e.mode;
  }
  return std::nullopt;
}

// `what` starts the message and is followed by ": ". ParseScriptLine passes an empty one and cuts
// those two characters off again.
std::optional<std::string> CheckRegion(const Region& r, const Options& o, std::string_view what) {
  if (!RegionWithinFrame(r, o.width, o.height)) {
    return std::string(what) + ": region must satisfy 0 <= L, R <= " + std::to_string(o.width) +
           " and 0 <= T, B <= " + std::to_string(o.height);
  }
  return std::nullopt;
}

// Names are matched exactly, so "up" is not a key.
std::optional<EffectKey> KeyByName(std::string_view k) {
  struct Key {
    const char* name;
    EffectKey key;
  };
  static constexpr Key kKeys[] = {{"R", EffectKey::kR},        {"G", EffectKey::kG},
                                  {"B", EffectKey::kB},        {"UP", EffectKey::kUp},
                                  {"DOWN", EffectKey::kDown},  {"LEFT", EffectKey::kLeft},
                                  {"RIGHT", EffectKey::kRight}};
  for (const Key& key : kKeys) {
    if (k == key.name) return key.key;
  }
  return std::nullopt;
}

// The --effect lines: the names of the effect table, wrapped as the other options are.
std::string EffectNamesHelp() {
  constexpr size_t kWidth = 80;
  const std::string indent(20, ' ');
  std::string text = "  --effect EFFECT   0..11 or";
  // The opening text takes up 28 columns, so a first word of up to 51 characters, its comma
  // included, still fits: 28 + 1 + 51 = 80.
  size_t line = text.size();
  for (size_t i = 0; i < kEffectTable.size(); ++i) {
    const std::string word =
        std::string(kEffectTable[i].cliName) + (i + 1 < kEffectTable.size() ? "," : "\n");
    // The last word carries a line break in place of a comma, so it counts the same one extra
    // column.
    if (line + 1 + word.size() > kWidth) {
      text += "\n" + indent + word;
      line = indent.size() + word.size();
    } else {
      text += " " + word;
      line += 1 + word.size();
    }
  }
  return text;
}

}  // namespace

// Limits such as 65535, 4096 and 240 are written out in the text and have to be changed together
// with the checks and constants they describe.
std::string Usage() {
  // The option names, values and script words are the same in every language.
  std::string text = Tr(N_("usage:"));
  text +=
      " lumiflic-filter --size WxH [--format bgr24|yuyv422] [--effect NAME|NUMBER]\n"
      "                       [--region L,T,R,B] [--background as-is|blur|replace[=FILE]]\n"
      "                       [--script FILE]\n"
      "                       [--virtual-camera DEVICE|pipewire [--fps N]]\n"
      "\n";
  text +=
      Tr(N_("Reads raw frames (rows top-down) from standard input, runs each through the\n"
            "Lumiflic frame pipeline and writes the painted picture of every tick to standard\n"
            "output as bgr24, rows top-down.\n"));
  text += "\n";
  text +=
      Tr(N_("  --size WxH        frame size, 1..65535 each (required); one frame at most 4 GiB,\n"
            "                    and about 11 pictures of W*H*3 bytes must fit in memory and\n"
            "                    under ulimit -v\n"
            "  --format FORMAT   bgr24 (default, W*H*3 bytes a frame) or yuyv422 (W*H*2;\n"
            "                    the width must be even)\n"));
  // Built from kEffectTable, so a new effect appears by name without an edit here; the literal
  // "0..11", here and in the --effect error, does not follow the table.
  text += EffectNamesHelp();
  text +=
      Tr(N_("  --region L,T,R,B  processing region; 0 <= L, R <= W and 0 <= T, B <= H\n"
            "                    (default 0,0,W-1,H-1)\n"
            "  --background as-is|blur|replace[=FILE]\n"
            "                    after the effect, blur what is behind the person or replace\n"
            "                    it with a JPEG or PNG picture (a soft built-in backdrop\n"
            "                    without FILE); the person is what differs from the\n"
            "                    registered base, so the base frame should show the empty\n"
            "                    scene\n"
            "  --script FILE     one event a line instead of one tick per frame, read as it\n"
            "                    arrives (a pipe will do); lines up to 4096 bytes before a\n"
            "                    comment:\n"));
  text +=
      "                    tick | tick-noframe | tick-short N | mode N |\n"
      "                    key-down K | key-up K (K: R G B UP DOWN LEFT RIGHT) |\n"
      "                    reregister | region L T R B     ('#' starts a comment)\n";
  text +=
      Tr(N_("                    The first tick that meets the end of input ends the run.\n"
            "  --virtual-camera DEVICE|pipewire\n"
            "                    send the pictures to this v4l2loopback device, or with\n"
            "                    'pipewire' to a PipeWire camera node \"Lumiflic Camera\" (as\n"
            "                    YUYV; an odd width drops its last column) instead of\n"
            "                    standard output\n"
            "  --fps N           the camera's frame rate, 1..240 (default 30); input frames\n"
            "                    are taken at this rate, the last one repeated between them\n"
            "  --help            print this and exit\n"));
  text += "\n";
  text +=
      Tr(N_("Exit status: 0 when input ends on a frame boundary, 1 when it ends inside a\n"
            "frame or output fails (the virtual camera device included), 2 for a bad option\n"
            "or script line or a size the machine cannot hold.\n"));
  return text;
}

// Options may come in any order and a repeated one replaces the earlier value. Checks that involve
// two options therefore wait until the loop has seen all arguments.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& out) {
  out = Options{};
  bool haveSize = false;
  bool haveFps = false;
  // Kept as text because the region can only be checked against the frame size, which may come
  // later on the command line.
  std::optional<std::string> regionText;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool inlineValue = false;
    if (arg.starts_with("--")) {
      // Only the first '=' separates: "--background=replace=a.png" leaves "replace=a.png" as the
      // value.
      if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    }
    if (arg == "--help" || arg == "-h") {
      // Returns at once, so help works without --size and nothing after it is looked at.
      out.help = true;
      return std::nullopt;
    }
    const bool takesValue = arg == "--size" || arg == "--format" || arg == "--effect" ||
                            arg == "--region" || arg == "--script" || arg == "--virtual-camera" ||
                            arg == "--fps" || arg == "--background";
    if (!takesValue) return "unknown option " + Quote(args[i]);
    if (!inlineValue) {
      if (i + 1 >= args.size()) return std::string(arg) + " needs a value";
      // Takes the next argument whatever it looks like, even one starting with dashes, and moves
      // `i` past it.
      value = args[++i];
    }
    if (arg == "--size") {
      if (auto e = ParseSize(value, out)) return e;
      haveSize = true;
    } else if (arg == "--format") {
      if (value == "bgr24") {
        out.format = InputFormat::kBgr24;
      } else if (value == "yuyv422") {
        out.format = InputFormat::kYuyv422;
      } else {
        return "--format " + Quote(value) + ": expected bgr24 or yuyv422";
      }
    } else if (arg == "--effect") {
      const auto mode = EffectByName(value);
      if (!mode) return "--effect " + Quote(value) + ": expected 0..11 or an effect name";
      out.effect = *mode;
    } else if (arg == "--region") {
      regionText = std::string(value);
    } else if (arg == "--background") {
      const size_t eq = value.find('=');
      // Without an '=', `eq` is npos and substr(0, npos) is the whole value.
      const auto choice = BackgroundChoiceByName(value.substr(0, eq));
      // Only replace may carry a file; "blur=a.png" is refused here.
      if (!choice || (eq != std::string_view::npos && *choice != BackgroundChoice::kReplace)) {
        return "--background " + Quote(value) + ": expected as-is, blur, replace or replace=FILE";
      }
      // For "replace=" the '=' is at 7 and the size is 8, so no file name follows.
      if (eq != std::string_view::npos && eq + 1 == value.size()) {
        return "--background " + Quote(value) + ": replace= needs a picture file";
      }
      out.background = *choice;
      // Also clears the picture of an earlier --background. RunFilter looks at the picture before
      // the choice, so a name left behind would override a later "blur".
      out.backgroundPicture = eq == std::string_view::npos ? "" : std::string(value.substr(eq + 1));
    } else if (arg == "--virtual-camera") {
      if (value.empty()) return "--virtual-camera needs a device, e.g. /dev/video9, or pipewire";
      out.virtualCamera = std::string(value);
    } else if (arg == "--fps") {
      // The lower bound matters beyond good sense: the camera's frame period is computed by
      // dividing by fps.
      if (!ParseInt(value, out.fps) || out.fps < 1 || out.fps > 240) {
        return "--fps " + Quote(value) + ": expected 1..240 frames a second";
      }
      haveFps = true;
    } else {
      if (value.empty()) return "--script needs a file name";
      out.scriptPath = std::string(value);
    }
  }
  if (!haveSize) return "--size WxH is required";
  if (haveFps && out.virtualCamera.empty()) return "--fps applies only with --virtual-camera";
  // YUYV carries pixels in pairs: an odd last column is dropped, and a picture of
  // one column would be nothing.
  if (!out.virtualCamera.empty() && out.width < 2) {
    return "--size " + std::to_string(out.width) + "x" + std::to_string(out.height) +
           ": a virtual camera picture is at least 2 pixels wide";
  }
  // A camera frame's length is 32 bits.
  if (out.FrameBytes() > UINT32_MAX) {
    // At 40000x40000, bgr24 needs 4,800,000,000 bytes and is refused, while yuyv422 needs
    // 3,200,000,000 and passes. The test covers every run, with or without a virtual camera.
    return "--size " + std::to_string(out.width) + "x" + std::to_string(out.height) + ": a " +
           std::to_string(out.FrameBytes()) + "-byte frame exceeds 4 GiB";
  }
  // A YUY2 pixel pair shares its colour, and raw streams pad an odd width to the
  // next pair; a frame of odd width would lose its place in the stream.
  if (out.format == InputFormat::kYuyv422 && out.width % 2 != 0) {
    return "--size " + std::to_string(out.width) + "x" + std::to_string(out.height) +
           ": YUY2 (--format yuyv422) needs an even width";
  }
  if (regionText) {
    const auto parts = Split(*regionText, ',');
    Region r;
    if (parts.size() != 4 || !ParseInt(parts[0], r.left) || !ParseInt(parts[1], r.top) ||
        !ParseInt(parts[2], r.right) || !ParseInt(parts[3], r.bottom)) {
      return "--region " + Quote(*regionText) + ": expected L,T,R,B";
    }
    if (auto e = CheckRegion(r, out, "--region " + Quote(*regionText))) return e;
    // Without --region this stays empty, and RunFilter leaves the store's own region in place.
    out.region = r;
  }
  return std::nullopt;
}

std::optional<std::string> ParseScriptLine(std::string_view line, int lineNo,
                                           const Options& options, std::optional<Event>& out) {
  // Emptied first, so a blank line, a comment or an error cannot leave the previous event in
  // place.
  out.reset();
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
    line = line.substr(0, hash);
  }
  const Words w(line);
  if (w.empty()) return std::nullopt;
  // Captures `line` by reference after the comment was cut off, so messages quote only the part
  // that was parsed.
  auto bad = [&](const std::string& why) {
    return "script line " + std::to_string(lineNo) + ": " + Quote(line) + ": " + why;
  };
  Event e;
  e.line = lineNo;
  const std::string_view cmd = w[0];
  const size_t args = w.size() - 1;
  if (cmd == "tick" || cmd == "tick-noframe" || cmd == "reregister") {
    if (args != 0) return bad(std::string(cmd) + " takes no argument");
    e.kind = cmd == "tick"           ? EventKind::kTick
             : cmd == "tick-noframe" ? EventKind::kTickNoFrame
                                     : EventKind::kReregister;
  } else if (cmd == "tick-short") {
    // `count` is unsigned, so "-1" fails to parse. There is no upper limit: a count of a whole
    // frame or more makes RunFilter hand over the full frame.
    if (args != 1 || !ParseInt(w[1], e.count)) return bad("expected tick-short N, N >= 0");
    e.kind = EventKind::kTickShort;
  } else if (cmd == "mode") {
    int m = 0;
    // The limits are those of int8_t, which makes the cast below lossless. They are wider than
    // what --effect accepts.
    if (args != 1 || !ParseInt(w[1], m) || m < -128 || m > 127) {
      return bad("expected mode N, N in -128..127");
    }
    e.kind = EventKind::kMode;
    e.mode = static_cast<int8_t>(m);
  } else if (cmd == "key-down" || cmd == "key-up") {
    // The count is tested before w[1] is used, and a wrong count ends in the same message as an
    // unknown key.
    const auto key = args == 1 ? KeyByName(w[1]) : std::nullopt;
    if (!key) return bad("expected " + std::string(cmd) + " R|G|B|UP|DOWN|LEFT|RIGHT");
    e.kind = cmd == "key-down" ? EventKind::kKeyDown : EventKind::kKeyUp;
    e.key = *key;
  } else if (cmd == "region") {
    Region& r = e.region;
    if (args != 4 || !ParseInt(w[1], r.left) || !ParseInt(w[2], r.top) ||
        !ParseInt(w[3], r.right) || !ParseInt(w[4], r.bottom)) {
      return bad("expected region L T R B");
    }
    // With an empty `what` the message begins with ": ", which substr(2) drops because `bad` adds
    // its own.
    if (auto err = CheckRegion(r, options, "")) return bad(err->substr(2));
    e.kind = EventKind::kRegion;
  } else {
    return bad("unknown event " + Quote(cmd));
  }
  out = e;
  return std::nullopt;
}

// On an error `out` keeps the events of the lines before the bad one.
std::optional<std::string> ParseScript(std::string_view text, const Options& options,
                                       std::vector<Event>& out) {
  out.clear();
  ScriptReader reader(text, options);
  Event e;
  std::string error;
  while (reader.Next(e, error)) out.push_back(e);
  // Next returns false both at the end and on an error; only the message tells them apart.
  if (!error.empty()) return error;
  return std::nullopt;
}

// Reads through `fd` but never closes it, and keeps a reference to `options`, which must outlive
// the reader.
ScriptReader::ScriptReader(int fd, std::string name, const Options& options)
    : fd_(fd), name_(std::move(name)), options_(options), buffer_(64 << 10) {
  // Next refuses a line before it outgrows this size, so reading never reallocates it.
  line_.reserve(kMaxScriptLine);
}

// The text is viewed, not copied, and must outlive the reader. The whole of it counts as already
// filled and ended, so Next never calls Fill, and fd_ stays at -1, which is how Next picks its
// source.
ScriptReader::ScriptReader(std::string_view text, const Options& options)
    : text_(text), options_(options), end_(text.size()), ended_(true) {
  line_.reserve(kMaxScriptLine);
}

// Overwrites the buffer from the start, so it may be called only when every byte has been used.
// False with an empty `error` means the end of the script.
bool ScriptReader::Fill(std::string& error) {
  pos_ = end_ = 0;
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor with nothing to read yet is waited on without a time limit, then
      // read again. If poll itself fails, its errno is the one reported below.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // The qualified call goes past the local Quote, so kShown does not apply to the file name.
    error = "cannot read script " + lumiflic::Quote(name_) + ": " + std::strerror(errno);
    break;
  }
  // Set after a failure too, so a later call does not read the descriptor again.
  ended_ = true;
  return false;
}

bool ScriptReader::Next(Event& out, std::string& error) {
  error.clear();
  // Can be fetched once, since Fill reuses buffer_ without resizing it.
  const char* data = fd_ < 0 ? text_.data() : buffer_.data();
  // Goes round once per line until one holds an event, so blank lines and comments are passed over
  // within a single call.
  while (!ended_ || pos_ < end_) {
    line_.clear();
    // `any` tells a last line without a line break, which still counts, from an end of input right
    // after one, which adds no line.
    bool any = false, comment = false, complete = false;
    while (!complete) {
      if (pos_ == end_) {
        if (ended_ || !Fill(error)) break;
      }
      const char c = data[pos_++];
      any = true;
      if (c == '\n') {
        complete = true;
      } else if (comment) {
        // The rest of a comment is not kept, however long it is.
      } else if (c == '#') {
        comment = true;
      } else if (line_.size() == kMaxScriptLine) {
        // Raised by the byte after the 4096th, so a line of exactly 4096 bytes passes. lineNo_
        // counts finished lines only, hence the + 1.
        error = "script line " + std::to_string(lineNo_ + 1) + ": " + Quote(line_) +
                ": longer than " + std::to_string(kMaxScriptLine) + " bytes";
        return false;
      } else {
        line_.push_back(c);
      }
    }
    // A read that failed in the middle of a line drops the part already collected instead of
    // parsing it as a whole line.
    if (!error.empty()) return false;
    if (!any) break;
    ++lineNo_;
    std::string_view line = line_;
    // The mark is removed before parsing, or it would stick to the first word and make "tick" an
    // unknown event.
    if (lineNo_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    std::optional<Event> e;
    if (auto bad = ParseScriptLine(line, lineNo_, options_, e)) {
      error = std::move(*bad);
      return false;
    }
    if (e) {
      out = *e;
      return true;
    }
  }
  return false;
}

// Judges by the sizes alone and allocates nothing, so RunFilter can call it before it sets up the
// store.
std::optional<std::string> MemoryRefusal(const Options& options, const MemoryLimits& limits) {
  // The same choice of format as in RunFilter; the two must agree, or the estimate is for a
  // different store.
  const VideoFormat format = options.format == InputFormat::kBgr24
                                 ? MakeBgr24Format(options.width, options.height)
                                 : MakeYuy2Format(options.width, options.height);
  // The store's pictures and the frame the filter reads into, and a virtual
  // camera's pictures and thread.
  uint64_t need = FrameStoreBytes(format) + options.FrameBytes();
  // Added for any virtual camera, "pipewire" included.
  if (!options.virtualCamera.empty()) {
    need += LoopbackWriter::SessionBytes(options.width, options.height);
  }
  const std::string what = "--size " + std::to_string(options.width) + "x" +
                           std::to_string(options.height) + ": the pictures of this size need " +
                           ByteSizeText(need) + " of memory";
  switch (CheckMemoryFit(need, limits)) {
    case MemoryFit::kFits:
      return std::nullopt;
    case MemoryFit::kExceedsPhysical:
      return what + ", and this machine has " + ByteSizeText(limits.physical);
    case MemoryFit::kExceedsAddressSpace:
      return what + ", and the address-space limit (ulimit -v) leaves " +
             ByteSizeText(limits.addressSpace);
  }
  // Reached only if the result matches none of the cases, and then the run is not refused.
  return std::nullopt;
}

}  // namespace lumiflic::filter
