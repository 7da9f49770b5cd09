// A session's options, resolved from the call's option list or the form-data file
// (config_py::session_options): what the session loop is configured with.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::session {

// Integers beyond 2**63-1 are held as INT64_MAX (a count no session can reach either way).
struct SessionOptions {
  std::string family = "dozens";            // "dozens" or "columns"
  std::string mode_raw = "ftw";             // text form of item 2, trimmed; "ftw" when absent
  std::string mode = "ftw";                 // canonical mode name
  std::int64_t reset_after_losses = 0;      // >= 0
  std::int64_t wait_n = 0;                  // >= 0
  std::int64_t dummy_every = 0;             // >= 0, already includes the form's +1
  std::optional<std::string> dummy_type;    // "black", "six_ds" or none
  std::vector<std::string> ultimate_modes;  // canonical names, no duplicates
  bool ultimate_enabled = false;
};

}  // namespace kelvane::session
