// Copies and compares of a few bytes, the size of most fields of the tracking link,
// as a few word moves that the compiler inlines, where the library's general
// functions cost more than the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace short_text {

template <typename Word>
inline Word LoadWord(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// n from sizeof(Word) to 2 * sizeof(Word): two words that overlap where n is not a
// word's size.
template <typename Word>
inline void CopyOverlapping(char* to, const char* from, std::size_t n) {
  const Word head = LoadWord<Word>(from);
  const Word tail = LoadWord<Word>(from + n - sizeof(Word));
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof(Word), &tail, sizeof tail);
}

template <typename Word>
inline bool SameOverlapping(const char* a, const char* b, std::size_t n) {
  return LoadWord<Word>(a) == LoadWord<Word>(b) &&
         LoadWord<Word>(a + n - sizeof(Word)) == LoadWord<Word>(b + n - sizeof(Word));
}

inline void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    CopyOverlapping<std::uint64_t>(to, from, n);
  } else if (n >= 4 && n < 8) {
    CopyOverlapping<std::uint32_t>(to, from, n);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      to[i] = from[i];
    }
  } else {
    std::memcpy(to, from, n);
  }
}

inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8 && n <= 16) {
    return SameOverlapping<std::uint64_t>(a, b, n);
  }
  if (n >= 4 && n < 8) {
    return SameOverlapping<std::uint32_t>(a, b, n);
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) {
        return false;
      }
    }
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

inline bool SameText(const std::string& s, const char* text, std::size_t length) {
  return s.size() == length && SameBytes(s.data(), text, length);
}

// Writes text over s, which keeps its storage. Successive lines mostly bring a field
// of the same length (a coordinate with its six digits): written in place.
inline void Overwrite(std::string& s, const char* text, std::size_t length) {
  if (length == s.size() && length > 0) {
    CopyBytes(&s[0], text, length);
  } else {
    s.assign(text, length);
  }
}

}  // namespace short_text
