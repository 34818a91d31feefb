// A line of a list as a tooltip, for the tables that show lines cut off at
// their column's edge: the whole line, wrapped to the tooltip's width.
#pragma once

#include <QString>

namespace lk::gui {

// Lines past this many characters are shown so far, with "…".
inline constexpr qsizetype kToolTipChars = 2000;

inline QString LineToolTip(const QString& line)
{
    if (line.trimmed().isEmpty()) {
        return {};
    }
    const QString shown =
        line.size() > kToolTipChars ? line.left(kToolTipChars) + QChar(0x2026) : line;
    // As rich text, so that the tooltip wraps it; its blanks kept as they are.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace lk::gui
