// The line logic of the three anchored insertion routines, over decoded text (UTF-8), with no files
// and no interpreter: text in, new text out. Line ends arrive already translated to "\n".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::installer {

// The file's lines, each with its "\n" (the last one may have none), as the interpreter's readlines gives them.
std::vector<std::string_view> split_lines(std::string_view text);

// The interpreter's str.strip(): removes Unicode white space at both ends.
std::string_view strip_space(std::string_view s);

// Each returns the text to write back, or nullopt when no line matches the anchor (nothing is written).
// add_code_after_line: the block lands directly after the first line containing the anchor, which
// loses its own line end.
std::optional<std::string> add_code_after_line(std::string_view text, std::string_view code_to_add,
                                               std::string_view target_line);
// add_code_after_two_lines: the block lands after the line that follows the anchor line, and that line
// is written again after the block.
std::optional<std::string> add_code_after_two_lines(std::string_view text, std::string_view code_to_add,
                                                    std::string_view target_line);
// add_code_after_three_lines: whole-line match after stripping; the block (given a final "\n" when it
// lacks one) becomes the list element at anchor index + n, as the interpreter's list.insert places it.
std::optional<std::string> add_code_after_three_lines(std::string_view text, std::string_view code_to_add,
                                                      std::string_view target_line, long long n = 3);

enum class Routine { after_line, after_two_lines, after_three_lines };

// One of the three by name; `n` is used by add_code_after_three_lines only.
std::optional<std::string> insert_block(Routine routine, std::string_view text, std::string_view code_to_add,
                                        std::string_view target_line, long long n = 3);

// The two console lines of the routines.
std::string not_found_message(std::string_view target_line);
inline constexpr std::string_view ERROR_PREFIX = "An error occurred: ";

}  // namespace kelvane::installer
