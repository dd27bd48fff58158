// Writes the bits of the characters that come back through GBK, as this
// machine's iconv converts them, for the library's check of whole pages:
//
//   gbk_round_trip_gen FILE
//
// The file defines TELVORO_TWO_BYTE_BITS and TELVORO_THREE_BYTE_BITS, the words
// of the two tables. It is written whole or not at all.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text/encoding_internal.h"

namespace {

void Write(std::FILE* f, const char* name, const std::vector<std::uint64_t>& words) {
  std::fprintf(f, "#define %s \\\n", name);
  for (std::size_t k = 0; k < words.size(); ++k) {
    std::fprintf(f, "%s0x%016llxu%s", k % 4 == 0 ? "  " : " ", static_cast<unsigned long long>(words[k]),
                 k + 1 == words.size() ? "\n" : k % 4 == 3 ? ", \\\n" : ",");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gbk_round_trip_gen FILE\n");
    return 2;
  }
  std::vector<std::uint64_t> two(0x800 / 64), three(0x10000 / 64);
  std::size_t count = 0;
  for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (!telvoro::internal::ComesBackThroughGbk(cp)) continue;
    (cp < 0x800 ? two : three)[cp >> 6] |= std::uint64_t{1} << (cp & 63);
    ++count;
  }
  // GBK has some 21,000 characters: far fewer means an iconv without CP936.
  if (count < 20000) {
    std::fprintf(stderr, "gbk_round_trip_gen: only %zu characters come back through iconv's CP936\n", count);
    return 1;
  }
  const std::string path = argv[1], partial = path + ".partial";
  std::FILE* f = std::fopen(partial.c_str(), "w");
  if (f == nullptr) {
    std::perror(partial.c_str());
    return 1;
  }
  std::fprintf(f, "// Made by gbk_round_trip_gen from this machine's iconv: %zu characters.\n", count);
  Write(f, "TELVORO_TWO_BYTE_BITS", two);
  Write(f, "TELVORO_THREE_BYTE_BITS", three);
  if (std::fclose(f) != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
