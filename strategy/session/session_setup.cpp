// The set-up's texts that do not depend on the host.
#include "session/session_setup.hpp"

namespace kelvane::session {

std::string result_text(const Result& r) {
  return r.big_text.empty() ? std::to_string(r.value) : r.big_text;
}

namespace setup_detail {

std::string optional_text(const std::optional<std::string>& name) { return name ? *name : "None"; }

std::string list_text(const std::vector<std::string>& items, std::size_t from) {
  std::string out = "[";
  for (std::size_t i = from; i < items.size(); ++i) {
    if (i > from) out += ", ";
    out += items[i];
  }
  return out + "]";
}

}  // namespace setup_detail

}  // namespace kelvane::session
