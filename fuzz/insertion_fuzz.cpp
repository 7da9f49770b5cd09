// libFuzzer target: the three anchored insertion routines over arbitrary text, block and anchor.
// Besides running clean under ASan/UBSan, each result must equal a direct transcription of the
// routines' line rules kept here, and the already-patched check must recognise every result.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "insertion/already_inserted.hpp"
#include "insertion/insertion.hpp"
#include "py_text.hpp"

namespace {
using fuzzcheck::decode;
using fuzzcheck::strip;
using kelvane::installer::Routine;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    auto end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += x;
  return s;
}

std::optional<std::string> model(Routine r, const std::string& text, const std::string& code,
                                 const std::string& target, long long n) {
  auto lines = lines_of(text);
  std::vector<std::string> out;
  bool found = false;
  if (r == Routine::after_three_lines) {
    auto want = strip(*decode(target));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (strip(*decode(lines[i])) == want) {
        auto at = std::min<long long>(static_cast<long long>(i) + n, static_cast<long long>(lines.size()));
        std::string block = code;
        if (block.empty() || block.back() != '\n') block += '\n';
        lines.insert(lines.begin() + at, block);
        return join(lines);
      }
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out.push_back(lines[i]);
    if (found || lines[i].find(target) == std::string::npos) continue;
    if (r == Routine::after_line) {
      if (out.back().back() == '\n') out.back().pop_back();
    } else if (i + 1 < lines.size()) {
      out.push_back(lines[i + 1]);
    }
    out.push_back(code);
    found = true;
  }
  if (!found) return std::nullopt;
  return join(out);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "insertion_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto routine = static_cast<Routine>(fdp.ConsumeIntegralInRange<int>(0, 2));
  const long long n = fdp.ConsumeIntegralInRange<int>(-3, 6);
  const int anchor_kind = fdp.ConsumeIntegralInRange<int>(0, 3);
  std::string target = fdp.ConsumeRandomLengthString(80);
  const std::string code = fdp.ConsumeRandomLengthString(120);
  const std::string text = fdp.ConsumeRemainingBytesAsString();

  // Most interesting inputs have an anchor that occurs: take it from the text itself, whole
  // (with or without its line end and some blanks) or in part.
  const auto lines = lines_of(text);
  if (anchor_kind != 0 && !lines.empty()) {
    const auto& line = lines[target.size() % lines.size()];
    if (anchor_kind == 1) target = line;
    else if (anchor_kind == 2) target = "  " + line.substr(0, line.size() - (line.back() == '\n')) + " \t";
    else target = line.substr(line.size() / 3, line.size() / 2);
  }

  const auto got = kelvane::installer::insert_block(routine, text, code, target, n);
  const bool decodable = decode(text) && decode(target);
  // Negative n is never used by the installer; only its freedom from crashes is checked.
  if (decodable && n >= 0 && got != model(routine, text, code, target, n)) fail("result differs from the line rules");
  if (got && n >= 1 && !code.empty() && decodable &&
      !kelvane::installer::block_already_stands(routine, *got, code, target, n))
    fail("a freshly patched text is not recognised as patched");
  (void)kelvane::installer::not_found_message(target);
  return 0;
}
