#pragma once
// What the fuzz targets share: a property check that stops the run with the
// property's name (libFuzzer then keeps the input as a crash artifact), the
// characters of a GBK text as the Text operations read them, and a CPU clock
// for the checks of running time.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/text.h"

#define FUZZ_CHECK(condition)                                                                    \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "property failed at %s:%d: %s\n", __FILE__, __LINE__, #condition);    \
      std::abort();                                                                              \
    }                                                                                            \
  } while (0)

namespace telvoro::fuzz {

// Offsets where a character begins, counted from the start of the text: a
// byte of 0x80 or more and the byte after it are one character.
inline std::vector<bool> CharacterStarts(const std::string& s) {
  std::vector<bool> starts(s.size() + 1, false);
  for (std::size_t i = 0; i < s.size();) {
    starts[i] = true;
    i += (static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size()) ? 2 : 1;
  }
  starts[s.size()] = true;
  return starts;
}

// Whether a blank (the space or the full-width space A1 A1) begins at i.
inline bool BlankAt(const std::string& s, std::size_t i) {
  return s[i] == ' ' ||
         (static_cast<unsigned char>(s[i]) == 0xA1 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA1);
}

// Whether a blank begins at any character start of the text.
inline bool HoldsBlank(const Text& text) {
  const std::string& s = text.bytes();
  const std::vector<bool> starts = CharacterStarts(s);
  for (std::size_t i = 0; i < s.size(); ++i)
    if (starts[i] && BlankAt(s, i)) return true;
  return false;
}

// CPU time of this thread in milliseconds: a time check must not fail because
// other processes had the machine.
inline double CpuMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs work up to three times and gives the least CPU time one run took, so
// that a single run slowed by the machine (caches, frequency) does not count.
template <typename Work>
double LeastCpuMilliseconds(Work work, double enough) {
  double least = 1e300;
  for (int run = 0; run < 3; ++run) {
    const double begin = CpuMilliseconds();
    work();
    const double spent = CpuMilliseconds() - begin;
    if (spent < least) least = spent;
    if (least <= enough) break;
  }
  return least;
}

}  // namespace telvoro::fuzz
