/*
 * Fills printf-style conversions in one pass over the text, so a % inside an argument is never
 * expanded.
 */
#include "pipeline/translatable.h"

namespace lumiflic {

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size());
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // A conversion: length letters, then s, u or d.
    size_t end = i + 1;
    while (end < text.size() && text[end] == 'l') ++end;
    const bool known =
        end < text.size() && (text[end] == 's' || text[end] == 'u' || text[end] == 'd');
    if (known && next != args.end()) {
      out += *next++;
      i = end;
    } else {
      // An unknown conversion, or one with no argument left, stays as written: the % goes out here
      // and the loop copies the rest.
      out += text[i];
    }
  }
  return out;
}

}  // namespace lumiflic
