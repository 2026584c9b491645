#pragma once

#include <string_view>

namespace veldrix {

// The comment phrases: seven ordered lists stored one after another, each
// ended by an empty entry. Where one phrase of a list is part of another,
// the longer comes first.
inline constexpr std::string_view pattern_table[] = {
    // file_count_list
    "File -", "file -", "Files -", "files -", "",
    // files_colon_list
    "Files:", "",
    // newest_list
    "Newest:", "New:", "",
    // oldest_list
    "Oldest:", "Old:", "",
    // date_list
    "(Last Revised:", "(Last", "Latest File Date in ZIP:",
    "File Date in ZIP:", "Date in ZIP:", "in ZIP:", "",
    // size_list
    "DIZ Uncompressed Size:", "Uncompressed Size:", "Size:", "",
    // uploader_list
    "Uploaded by:", "",
};

// A list is walked from its first entry up to the empty entry that ends it.
using PatternList = const std::string_view*;

inline constexpr PatternList file_count_list = &pattern_table[0];
inline constexpr PatternList files_colon_list = &pattern_table[5];
inline constexpr PatternList newest_list = &pattern_table[7];
inline constexpr PatternList oldest_list = &pattern_table[10];
inline constexpr PatternList date_list = &pattern_table[13];
inline constexpr PatternList size_list = &pattern_table[20];
inline constexpr PatternList uploader_list = &pattern_table[24];

}  // namespace veldrix
