// Fuzzes the message-text routines: escapes must round-trip, and filling a
// template must match a plain model of the placeholder rules for any template
// and arguments, whatever bytes they hold. The input lies at the very end of
// readable memory, so that any read past it faults.
#include "kobaltsammlung/text.hpp"
#include "support/guarded_copy.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// "%10" is the tenth argument, "%1" .. "%9" the others, one scan from the left.
std::string ModelFill(std::string_view t, const lk::TemplateArgs& args)
{
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
        if (t.substr(i, 3) == "%10") {
            out += args[9];
            i += 3;
        } else if (t[i] == '%' && i + 1 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9') {
            out += args[static_cast<size_t>(t[i + 1] - '1')];
            i += 2;
        } else {
            out += t[i++];
        }
    }
    return out;
}

std::string ModelUnescape(std::string_view t)
{
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\') {
            out += t[i];
            continue;
        }
        if (++i == t.size()) {
            break;
        }
        switch (t[i]) {
        case 'T':
        case 't':
            out += '\t';
            break;
        case 'N':
        case 'n':
            out += '\r';
            break;
        case 'L':
        case 'l':
            out += '\n';
            break;
        case 'H':
        case 'h':
            out += '"';
            break;
        default:
            out += t[i];
            break;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lk::test::GuardedCopy input(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view whole = input.view();

    const std::string escaped = lk::EscapeText(whole);
    Check(lk::UnescapeText(escaped) == whole);
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        Check(c != '\t' && c != '\r' && c != '\n' && c != '"');
        if (c == '\\') {
            Check(i + 1 < escaped.size());
            const char e = escaped[++i];
            Check(e == '\\' || e == 'T' || e == 'L' || e == 'N' || e == 'H');
        }
    }
    Check(lk::UnescapeText(whole) == ModelUnescape(whole));

    FuzzedDataProvider provider(reinterpret_cast<const uint8_t*>(whole.data()), whole.size());
    lk::TemplateArgs args;
    const std::string templateText = provider.ConsumeRandomLengthString(4096);
    for (std::string& arg : args) {
        arg = provider.ConsumeRandomLengthString(512);
    }
    Check(lk::FillPlaceholders(templateText, args) == ModelFill(templateText, args));
    const std::string message = lk::FormatMessageText(templateText, args);
    Check(message == ModelUnescape(ModelFill(templateText, args)));

    // A path inserted escaped comes out unchanged, the way the messages use it.
    Check(lk::FormatMessageText("\\h%1\\h", lk::EscapeText(args[0])) == '"' + args[0] + '"');
    return 0;
}
