// The session loop's operations on the native table.
#include "lab_host.hpp"

#include <stdexcept>
#include <utility>

#include "session/session_play.hpp"

namespace kelvane::lab {

LabHost::LabHost(LabTable& table, const session::MoneyFrame& money, double base_unit,
                 SessionEnd& end, void (*interrupt)())
    : table_(table), money_(money), base_unit_(base_unit), interrupt_(interrupt), end_(end) {}

std::vector<double> LabHost::base_units() { return table_.base_units_as_floats(); }

void LabHost::save_and_report(std::string_view outcome, std::int64_t, Num, Num, Num balance) {
  end_.outcome.assign(outcome);
  end_.balance = balance;
}

bool LabHost::is_ordinary_error(std::exception_ptr error) {
  // The table's own refusals are ordinary errors; the ends of a chunk's session and Ctrl+C not.
  try {
    std::rethrow_exception(error);
  } catch (const SessionCapped&) {
    return false;
  } catch (const RecordingEnded&) {
    return false;
  } catch (const std::exception&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string LabHost::error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
}

void play_lab_session(LabHost& host, const session::SessionOptions& options) {
  session::play_session_on(host, options);
}

void play_lab_session(LabHost& host, const session::SessionOptions& options,
                      session::SessionBuffers& kept) {
  session::play_session_on(host, options, kept);
}

}  // namespace kelvane::lab
