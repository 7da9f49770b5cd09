// Undo-and-redo check: a candidate earlier text is rebuilt around each occurrence of the block, and
// the file counts as patched when inserting into that candidate gives the file back unchanged.
#include "insertion/already_inserted.hpp"

#include <string>
#include <vector>

namespace kelvane::installer {
namespace {

// The last line of `s` with its line end, if any.
std::string_view last_line(std::string_view s) {
  if (s.empty()) return s;
  const auto own_end = s.size() - 1;  // a final "\n" belongs to the line itself
  const auto prev = own_end == 0 ? std::string_view::npos : s.rfind('\n', own_end - 1);
  return s.substr(prev == std::string_view::npos ? 0 : prev + 1);
}

// The earlier texts that could have produced `text` with the block at offset `at`.
std::vector<std::string> candidates(Routine routine, std::string_view text, std::string_view block,
                                    std::size_t at) {
  const auto before = text.substr(0, at);
  const auto after = text.substr(at + block.size());
  std::vector<std::string> out;
  out.push_back(std::string(before).append(after));
  switch (routine) {
    case Routine::after_line:  // the anchor line had its line end taken off
      out.push_back(std::string(before).append("\n").append(after));
      break;
    case Routine::after_two_lines: {  // the line before the block was written again after it
      const auto copied = last_line(before);
      if (!copied.empty() && after.starts_with(copied))
        out.push_back(std::string(before).append(after.substr(copied.size())));
      break;
    }
    case Routine::after_three_lines:
      break;
  }
  return out;
}

}  // namespace

bool block_already_stands(Routine routine, std::string_view text, std::string_view code_to_add,
                          std::string_view target_line, long long n) {
  std::string block(code_to_add);
  if (routine == Routine::after_three_lines && (block.empty() || block.back() != '\n')) block += '\n';
  if (block.empty()) return false;
  for (auto at = text.find(block); at != std::string_view::npos; at = text.find(block, at + 1)) {
    for (const auto& earlier : candidates(routine, text, block, at)) {
      const auto redone = insert_block(routine, earlier, code_to_add, target_line, n);
      if (redone && *redone == text) return true;
    }
  }
  return false;
}

}  // namespace kelvane::installer
