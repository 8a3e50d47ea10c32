#pragma once

#include <QString>

// French quotation marks around what the user wrote or chose.
namespace bloqueur {

// «·text·» with no-break spaces inside: a guillemet never ends a line alone.
[[nodiscard]] inline QString guillemets(const QString &text)
{
    return QStringLiteral("«\u00a0") + text + QStringLiteral("\u00a0»");
}

// A cell of a file as a message box can show it: 30 characters at most, a tab (invisible
// there) named.
[[nodiscard]] inline QString quotedCell(QString text)
{
    constexpr qsizetype Shown = 30;
    if (text.size() > Shown)
        text = text.left(Shown) + QChar(0x2026);
    text.replace(u'\t', QStringLiteral(" (tabulation) "));
    return guillemets(text);
}

} // namespace bloqueur
