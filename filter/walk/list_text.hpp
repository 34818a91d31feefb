// A list's bytes as the engine walks them: the byte-order mark set aside, a
// UTF-16 list turned into UTF-8, a file that is no text refused; and the kept
// lines written back in the list's own encoding, behind its mark.
#pragma once

#include "filter/lines/encoding.hpp"
#include "filter/walk/engine.hpp"

#include <deque>
#include <string>
#include <string_view>

namespace lk {

struct ListText
{
    ListEncoding encoding = ListEncoding::Bytes;
    std::string transcoded;   // the UTF-8 text of a UTF-16 list
    std::string_view content; // the lines, without the mark
    FileLayout layout;
    // The kept lines of a UTF-16 list, converted back: a sink may refer to
    // them until its file is complete.
    std::deque<std::string> converted;
};

enum class PrepareResult
{
    Ready,
    NotText,     // NUL bytes, and no UTF-16
    Stopped,     // keepGoing said no
    OutOfMemory, // no room for the UTF-8 text of a UTF-16 list
};

// Prepares the file's bytes, which must outlive text, for the walk.
PrepareResult PrepareListText(std::string_view fileBytes, ListText& text,
                              const KeepGoing& keepGoing = {});

// Filters prepared text into sink: the mark first, when the list had one,
// then the kept lines in the list's encoding.
WalkReport FilterListText(ListText& text, const FilterOptions& options, WalkObserver& observer,
                          LineSink& sink, const WalkSettings& settings = {});

} // namespace lk
