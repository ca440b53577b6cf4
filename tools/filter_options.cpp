#include "tools/filter_options.h"

#include <charconv>
#include <cstring>

#include "effects/effects.h"
#include "effects/keys.h"

namespace lumiflic::filter {

namespace {

std::string Quote(std::string_view s) {
  return "'" + std::string(s) + "'";
}

template <typename T>
bool ParseInt(std::string_view s, T& out) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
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

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j;
  }
  return words;
}

std::optional<std::string> ParseSize(std::string_view v, Options& out) {
  const auto parts = Split(v, 'x');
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

std::optional<std::string> CheckRegion(const Region& r, const Options& o, std::string_view what) {
  if (!RegionWithinFrame(r, o.width, o.height)) {
    return std::string(what) + ": region must satisfy 0 <= L, R <= " + std::to_string(o.width) +
           " and 0 <= T, B <= " + std::to_string(o.height);
  }
  return std::nullopt;
}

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

}  // namespace

const char* Usage() {
  return "usage: lumiflic-filter --size WxH [--format bgr24|yuyv422] [--effect NAME|NUMBER]\n"
         "                       [--region L,T,R,B] [--script FILE]\n"
         "\n"
         "Reads raw frames (rows top-down) from standard input, runs each through the\n"
         "Lumiflic frame pipeline and writes the painted picture of every tick to standard\n"
         "output as bgr24, rows top-down.\n"
         "\n"
         "  --size WxH        frame size, 1..65535 each (required)\n"
         "  --format FORMAT   bgr24 (default, W*H*3 bytes a frame) or yuyv422 (W*H*2)\n"
         "  --effect EFFECT   0..11 or plain, sepia, negative, green, blue, colour-switch,\n"
         "                    sway, slide, invisible-man, afterimage, woodcut, engraving\n"
         "  --region L,T,R,B  processing region; 0 <= L, R <= W and 0 <= T, B <= H\n"
         "                    (default 0,0,W-1,H-1)\n"
         "  --script FILE     one event a line instead of one tick per frame:\n"
         "                    tick | tick-noframe | tick-short N | mode N |\n"
         "                    key-down K | key-up K (K: R G B UP DOWN LEFT RIGHT) |\n"
         "                    reregister | region L T R B     ('#' starts a comment)\n"
         "  --help            print this and exit\n"
         "\n"
         "Exit status: 0 when input ends on a frame boundary, 1 when it ends inside a\n"
         "frame or output fails, 2 for a bad option or script line.\n";
}

std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& out) {
  out = Options{};
  bool haveSize = false;
  std::optional<std::string> regionText;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool inlineValue = false;
    if (arg.starts_with("--")) {
      if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    }
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      return std::nullopt;
    }
    const bool takesValue = arg == "--size" || arg == "--format" || arg == "--effect" ||
                            arg == "--region" || arg == "--script";
    if (!takesValue) return "unknown option " + Quote(args[i]);
    if (!inlineValue) {
      if (i + 1 >= args.size()) return std::string(arg) + " needs a value";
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
    } else {
      if (value.empty()) return "--script needs a file name";
      out.scriptPath = std::string(value);
    }
  }
  if (!haveSize) return "--size WxH is required";
  // A camera frame's length is 32 bits.
  if (out.FrameBytes() > UINT32_MAX) {
    return "--size " + std::to_string(out.width) + "x" + std::to_string(out.height) + ": a " +
           std::to_string(out.FrameBytes()) + "-byte frame exceeds 4 GiB";
  }
  if (regionText) {
    const auto parts = Split(*regionText, ',');
    Region r;
    if (parts.size() != 4 || !ParseInt(parts[0], r.left) || !ParseInt(parts[1], r.top) ||
        !ParseInt(parts[2], r.right) || !ParseInt(parts[3], r.bottom)) {
      return "--region " + Quote(*regionText) + ": expected L,T,R,B";
    }
    if (auto e = CheckRegion(r, out, "--region " + Quote(*regionText))) return e;
    out.region = r;
  }
  return std::nullopt;
}

std::optional<std::string> ParseScript(std::string_view text, const Options& options,
                                       std::vector<Event>& out) {
  out.clear();
  int lineNo = 0;
  for (std::string_view line : Split(text, '\n')) {
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const auto w = Words(line);
    if (w.empty()) continue;
    const std::string where = "script line " + std::to_string(lineNo) + ": ";
    auto bad = [&](const std::string& why) { return where + Quote(line) + ": " + why; };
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
      if (args != 1 || !ParseInt(w[1], e.count)) return bad("expected tick-short N, N >= 0");
      e.kind = EventKind::kTickShort;
    } else if (cmd == "mode") {
      int m = 0;
      if (args != 1 || !ParseInt(w[1], m) || m < -128 || m > 127) {
        return bad("expected mode N, N in -128..127");
      }
      e.kind = EventKind::kMode;
      e.mode = static_cast<int8_t>(m);
    } else if (cmd == "key-down" || cmd == "key-up") {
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
      if (auto err = CheckRegion(r, options, "")) return bad(err->substr(2));
      e.kind = EventKind::kRegion;
    } else {
      return bad("unknown event " + Quote(cmd));
    }
    out.push_back(e);
  }
  return std::nullopt;
}

}  // namespace lumiflic::filter
