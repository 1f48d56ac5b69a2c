/*
 * Converts text between UTF-8 and UTF-16 without failing: each ill-formed UTF-8 byte and each
 * unpaired surrogate becomes U+FFFD. ToUtf16 passes ASCII through and hands other bytes to
 * DecodeOne, which checks one whole sequence. ToUtf8 joins surrogate pairs and encodes each code
 * point with AppendUtf8. The file-name variants convert both ways and accept a result only when it
 * converts back to the input unchanged.
 */
#include "platform/linux/utf8_text.h"

#include <utility>

namespace platform::linux_utf8 {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf16(std::u16string& out, char32_t character) {
  if (character >= 0x10000) {
    const char32_t rest = character - 0x10000;
    // Example: U+1F600 gives rest 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 +
    // 0x200 = 0xDE00.
    out += static_cast<char16_t>(0xD800 + (rest >> 10));
    out += static_cast<char16_t>(0xDC00 + (rest & 0x3FF));
  } else {
    out += static_cast<char16_t>(character);
  }
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The character of the well-formed UTF-8 sequence at the start of text and its length; a length
// of 0 for anything else: a stray or invalid byte, an overlong form, a surrogate, a value past
// U+10FFFF or a sequence cut short by the end of the text.
std::pair<char32_t, std::size_t> DecodeOne(std::string_view text) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  // ToUtf16 passes only a non-empty text whose first byte is 0x80 or above; leads 0x80 to 0xC1 and
  // 0xF5 to 0xFF match no branch and are rejected.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t character = 0;
  // The bounds of the second byte rule out overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {0, 0};
  }
  // The size test comes first so that byte(1) is read only when the whole sequence is present; E0
  // 80 80 fails here because E0 needs a second byte of at least 0xA0.
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return {0, 0};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (!IsContinuation(byte(at))) {
      return {0, 0};
    }
    // Example: E2 82 AC starts at 0x2, becomes 0x82, then 0x20AC.
    character = (character << 6) | (byte(at) & 0x3F);
  }
  return {character, length};
}

void AppendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  // Each input byte yields at most one UTF-16 unit (a four-byte sequence gives two), so this
  // reserve is enough.
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      out += static_cast<char16_t>(byte);
      ++offset;
      continue;
    }
    // A byte that starts no well-formed sequence stands for itself as U+FFFD.
    const auto [character, length] = DecodeOne(text.substr(offset));
    // Only the lead byte is skipped, so E2 82 cut off at the end of the text gives two U+FFFD, one
    // per byte.
    if (length == 0) {
      out += kReplacement;
      ++offset;
      continue;
    }
    AppendUtf16(out, character);
    offset += length;
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t character = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      character = 0x10000 + ((character - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      character = kReplacement;
    }
    AppendUtf8(out, character);
  }
  return out;
}

std::optional<std::string> FileNameToUtf8(std::u16string_view path) {
  std::string name = ToUtf8(path);
  // A path with an unpaired surrogate is written as the bytes of U+FFFD and reads back
  // differently, so it is refused rather than naming another file.
  if (ToUtf16(name) != path) {
    return std::nullopt;
  }
  return name;
}

std::u16string FileNameToUtf16(std::string_view name) {
  std::u16string text = ToUtf16(name);
  // A name whose bytes are not well-formed UTF-8, such as one holding a 0xFF byte, gives an empty
  // text.
  return ToUtf8(text) == name ? text : std::u16string();
}

}  // namespace platform::linux_utf8
