// What a drag over the main window carries, seen as a list to filter.
#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace lk::gui {

// True when the drag carries addresses (files, folders, links) at all; the
// window takes those and says what it makes of them when they are dropped.
bool CarriesAddresses(const QMimeData& data);

// The path of the one local file the drag carries; nothing when it carries
// several, a folder, or an address that is no local file.
std::optional<std::string> DroppedListPath(const QMimeData& data);

} // namespace lk::gui
