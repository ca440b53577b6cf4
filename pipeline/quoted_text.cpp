#include "pipeline/quoted_text.h"

#include <cstdint>

namespace lumiflic {

namespace {

// The length of the UTF-8 sequence at the start of s when it is one printable
// character, or 0: a byte that cannot be shown as it is (a control, a stray or
// overlong byte, an invisible or direction-changing format character).
size_t PrintableSequence(std::string_view s) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(0);
  if (c >= 0x20 && c < 0x7F) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool invalid = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  const bool hidden = cp < 0xA0 || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
                      (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
                      cp == 0xFEFF;
  return invalid || hidden ? 0 : n;
}

// The escapes of Quote, up to `shown` bytes.
std::string Escaped(std::string_view s, size_t shown) {
  std::string q;
  size_t i = 0;
  while (i < s.size() && i < shown) {
    if (s[i] == '\\') {
      q += "\\\\";
      ++i;
    } else if (const size_t n = PrintableSequence(s.substr(i)); n > 0) {
      q.append(s.substr(i, n));
      i += n;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto c = static_cast<unsigned char>(s[i++]);
      q += "\\x";
      q += kHex[c >> 4];
      q += kHex[c & 15];
    }
  }
  if (i < s.size()) q += "\u2026";
  return q;
}

}  // namespace

std::string Quote(std::string_view s, size_t shown) {
  return "'" + Escaped(s, shown) + "'";
}

std::string Escape(std::string_view s) {
  return Escaped(s, std::string_view::npos);
}

}  // namespace lumiflic
