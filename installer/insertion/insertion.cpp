// Line-anchored insertion: the matching and placement rules of the three routines.
#include "insertion/insertion.hpp"

#include <cstdint>

namespace kelvane::installer {
namespace {

// Code points the interpreter's str.isspace() accepts.
bool is_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence starting at s[i]; returns its length, 0 for a malformed one (never space).
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

bool ends_with_newline(std::string_view line) { return !line.empty() && line.back() == '\n'; }

std::string join(const std::vector<std::string_view>& parts) {
  std::size_t size = 0;
  for (auto p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : parts) out.append(p);
  return out;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    const auto end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string_view strip_space(std::string_view s) {
  std::size_t begin = 0;
  std::uint32_t cp = 0;
  while (begin < s.size()) {
    const auto len = decode_at(s, begin, cp);
    if (len == 0 || !is_space(cp)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;  // back to the lead byte of the last code point
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) >> 6) == 0x2) --start;
    const auto len = decode_at(s, start, cp);
    if (len != end - start || !is_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::optional<std::string> add_code_after_line(std::string_view text, std::string_view code_to_add,
                                               std::string_view target_line) {
  const auto lines = split_lines(text);
  std::vector<std::string_view> out;
  out.reserve(lines.size() + 1);
  bool found = false;
  for (auto line : lines) {
    out.push_back(line);
    if (!found && line.find(target_line) != std::string_view::npos) {
      if (ends_with_newline(line)) {
        auto bare = line;
        while (!bare.empty() && bare.back() == '\n') bare.remove_suffix(1);
        out.back() = bare;
      }
      out.push_back(code_to_add);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return join(out);
}

std::optional<std::string> add_code_after_two_lines(std::string_view text, std::string_view code_to_add,
                                                    std::string_view target_line) {
  const auto lines = split_lines(text);
  std::vector<std::string_view> out;
  out.reserve(lines.size() + 2);
  bool found = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out.push_back(lines[i]);
    if (!found && lines[i].find(target_line) != std::string_view::npos) {
      if (i + 1 < lines.size()) out.push_back(lines[i + 1]);
      out.push_back(code_to_add);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return join(out);
}

std::optional<std::string> add_code_after_three_lines(std::string_view text, std::string_view code_to_add,
                                                      std::string_view target_line, long long n) {
  std::string block(code_to_add);
  if (!ends_with_newline(block)) block += '\n';
  auto lines = split_lines(text);
  const auto wanted = strip_space(target_line);
  const auto size = static_cast<long long>(lines.size());
  long long found = -1;
  for (long long i = 0; i < size; ++i) {
    if (strip_space(lines[i]) == wanted) {
      found = i;
      break;
    }
  }
  if (found < 0) return std::nullopt;
  // min(found + n, len), then list.insert's handling of a negative index.
  long long at = n >= size - found ? size : found + n;
  if (at < 0) at += size;
  if (at < 0) at = 0;
  lines.insert(lines.begin() + at, std::string_view(block));
  return join(lines);
}

std::optional<std::string> insert_block(Routine routine, std::string_view text, std::string_view code_to_add,
                                        std::string_view target_line, long long n) {
  switch (routine) {
    case Routine::after_line: return add_code_after_line(text, code_to_add, target_line);
    case Routine::after_two_lines: return add_code_after_two_lines(text, code_to_add, target_line);
    case Routine::after_three_lines: return add_code_after_three_lines(text, code_to_add, target_line, n);
  }
  return std::nullopt;
}

std::string not_found_message(std::string_view target_line) {
  std::string msg = "Target line '";
  msg.append(target_line);
  msg.append("' not found in file. Code not added.");
  return msg;
}

}  // namespace kelvane::installer
