// The seed of session i's wheel in a run seeded `seed`, as the lab's chunks.session_stream makes
// it: the first 8 bytes, little-endian, of sha256("strategy lab/{seed}/{i}"), or of
// sha256("strategy lab {family}/{seed}/{i}") for a family of sessions apart from the run's own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::lab {

std::array<std::uint8_t, 32> sha256(std::string_view data);
// The same on the processor's SHA extensions where it has them (fastest), or in plain words.
enum class Sha256Path : std::uint8_t { fastest, portable };
std::array<std::uint8_t, 32> sha256(std::string_view data, Sha256Path path);

std::uint64_t session_stream(std::int64_t seed, std::int64_t index, std::string_view family = {});
// The same, its text made in `buffer` (kept by the caller from call to call).
std::uint64_t session_stream(std::int64_t seed, std::int64_t index, std::string_view family,
                             std::string& buffer);

}  // namespace kelvane::lab
