// Recognises a file that a previous run already patched, so a new process does not insert the same
// block again (an unpackaged host keeps its page between starts).
#pragma once

#include <string_view>

#include "insertion/insertion.hpp"

namespace kelvane::installer {

// True when `text` is exactly what `routine` makes of some earlier text: the block already stands
// where the routine would put it. Tried for each occurrence of the block, undoing what the routine
// does around it (the anchor's removed line end, the repeated following line, the added final "\n").
bool block_already_stands(Routine routine, std::string_view text, std::string_view code_to_add,
                          std::string_view target_line, long long n = 3);

}  // namespace kelvane::installer
