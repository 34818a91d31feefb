// Same words in another order or form: a key's fingerprint is its words
// (see KeyWords), abbreviations written out, sorted and each kept once.
// "Meier, Hans", "hans  MEIER" and "Hans Meier Hans" have one fingerprint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// Appends the fingerprint of words: nothing when there are none.
void AppendFingerprint(const std::vector<std::string_view>& words, std::string& out);

// The hash lines are linked by: equal for equal fingerprints (see
// WordSetHash), without writing them out.
uint64_t FingerprintHash(const std::vector<std::string_view>& words);

} // namespace lk
