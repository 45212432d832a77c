#pragma once

#include "features/tasks/DueLabels.h"

#include <QString>
#include <span>
#include <string_view>

namespace kelu::tasks::detail
{

// One text of the interface in both languages, under its key in the text tables. Each
// rule keeps its own small table so the texts can move into the shared tables unchanged.
struct TextRow {
    std::string_view key;
    const char16_t* german;
    const char16_t* english;
};

inline QString textOf(std::span<const TextRow> table, std::string_view key, Language language)
{
    for (const TextRow& row : table)
        if (row.key == key)
            return QString::fromUtf16(language == Language::English ? row.english : row.german);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace kelu::tasks::detail
