// General text routines: message templates, escapes and small helpers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

// The ten argument texts of a message template; unused ones stay empty.
using TemplateArgs = std::array<std::string, 10>;

// Replaces the placeholders %1 .. %10 in one left-to-right scan. "%10" is the
// tenth placeholder, never "%1" followed by "0". Inserted text is not searched
// again, so an argument that happens to contain "%2" stays as it is.
std::string FillPlaceholders(std::string_view templateText, const TemplateArgs& args);

// The same with only the first argument(s) set.
std::string FillPlaceholders(std::string_view templateText, std::string_view arg1,
                             std::string_view arg2 = {}, std::string_view arg3 = {});

// Resolves the backslash escapes \n (CR), \l (LF), \t (TAB), \h (") and \\ .
// Works on bytes; UTF-8 sequences pass through unchanged.
std::string UnescapeText(std::string_view text);

// The inverse of UnescapeText: UnescapeText(EscapeText(s)) == s for every s.
std::string EscapeText(std::string_view text);

// FillPlaceholders, then UnescapeText over the whole result.
std::string FormatMessageText(std::string_view templateText, const TemplateArgs& args = {});

// Convenience: a template with only its first argument(s) set.
std::string FormatMessageText(std::string_view templateText, std::string_view arg1,
                              std::string_view arg2 = {}, std::string_view arg3 = {});

// delimiter + text + delimiter.
std::string Enclose(std::string_view text, std::string_view delimiter);

// The first text when flag is non-zero (true is -1), else the second.
std::string ChooseText(std::string_view first, int16_t flag, std::string_view second);

enum class IncrementResult
{
    Ok,
    Overflow, // the counter already held INT32_MAX and was left unchanged
};

[[nodiscard]] IncrementResult Increment(int32_t& counter);

} // namespace lk
