// The variable escapes of message texts.
#include <cstdlib>
#include <string>

#include "stage/present.h"

namespace k4 {

namespace {
// The lead byte ranges of two-byte Shift-JIS characters.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string FormatVariable(int32_t value, int width, bool zeroPad, bool plus) {
  // Widened first, because negating the lowest int32_t would overflow.
  const long long v = value;
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  // Stops before the last digit, so a value of 0 still shows one zero.
  if (!zeroPad)
    for (size_t i = 0; i + 1 < digits.size() && digits[i] == '0'; ++i) digits[i] = ' ';
  // The sign comes on top of the width: 5 with width 3, zeros and plus gives "+005".
  if (v < 0) digits.insert(0, 1, '-');
  else if (v > 0 && plus) digits.insert(0, 1, '+');
  return digits;
}

std::string SubstituteVariables(std::string_view text, const std::function<int32_t(bool common, int number)>& value) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Both bytes are copied at once; otherwise the second could be taken for a lead byte and shift
    // the pairing of all that follows.
    if (IsLead(c) && i + 1 < n) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (c != '#') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // An escape: "#" and what follows up to the first character that ends it.
    size_t j = i + 1;
    long number = 0;
    bool haveNumber = false;
    int scope = 0;  // 1 common, 2 stage
    bool format = false, zero = false, plus = false;
    int width = 0;
    for (; j < n; ++j) {
      const char e = text[j];
      if (!format) {
        if (IsDigit(e)) {
          // Further digits are dropped once the number reaches 100000, so it cannot overflow and
          // still fails the 255 limit.
          if (number < 100000) number = number * 10 + (e - '0');
          haveNumber = true;
        } else if (e == 'C' || e == 'c') {
          scope = 1;
        } else if (e == 'S' || e == 's') {
          scope = 2;
        } else if (e == '_') {
          format = true;
        } else {
          break;
        }
      } else {
        // Each digit replaces the last, so the width is 0 to 9.
        if (IsDigit(e)) width = e - '0';
        else if (e == 'Z' || e == 'z') zero = true;
        else if (e == 'P' || e == 'p') plus = true;
        else break;
      }
    }
    // A dot closes the escape and is swallowed, which lets a digit follow: "#C12_4Z.5" with
    // variable 12 at 7 gives "00075".
    const bool dot = j < n && text[j] == '.';
    if (scope != 0 && haveNumber && number >= 1 && number <= 255 && value) {
      out += FormatVariable(value(scope == 1, static_cast<int>(number)), width, zero, plus);
      i = dot ? j + 1 : j;
    } else {
      // An invalid escape stays in the text as written. At least the "#" is consumed, so the loop
      // always advances.
      out.append(text.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

}  // namespace k4
