#pragma once

#include <array>
#include <span>
#include <string_view>

#include "clean/removal_flags.h"

namespace veldrix {

// How a comment that a phrase introduces is cut from the line.
enum class StripMode {
  // The phrase, the character after it and the text up to and including
  // the next space; to the end of the line when no space follows.
  standard,
  // The phrase and everything after it, then the count before it.
  file_count,
  // The phrase and everything after it; not counted, not trimmed.
  uploader,
  // The phrase and everything after it, then the trailing spaces; counted.
  // Only a sysop's own `rest` rules cut so.
  rest,
};

// An ordered list of phrases, searched for in its order. Where one phrase
// of a list is part of another, the longer comes first, so that the longer
// comment is cut whole before the shorter phrase is looked for.
using PatternList = std::span<const std::string_view>;

inline constexpr auto file_count_list =
    std::to_array<std::string_view>({"File -", "file -", "Files -", "files -"});
inline constexpr auto files_colon_list =
    std::to_array<std::string_view>({"Files:"});
inline constexpr auto newest_list =
    std::to_array<std::string_view>({"Newest:", "New:"});
inline constexpr auto oldest_list =
    std::to_array<std::string_view>({"Oldest:", "Old:"});
inline constexpr auto date_list = std::to_array<std::string_view>(
    {"(Last Revised:", "(Last", "Latest File Date in ZIP:", "File Date in ZIP:",
     "Date in ZIP:", "in ZIP:"});
inline constexpr auto size_list = std::to_array<std::string_view>(
    {"DIZ Uncompressed Size:", "Uncompressed Size:", "Size:"});
inline constexpr auto uploader_list =
    std::to_array<std::string_view>({"Uploaded by:"});

// One phrase pass: the phrases it looks for, how it cuts the comments
// they introduce, and the option that turns it on.
struct PhrasePass {
  PatternList phrases;
  StripMode mode;
  bool RemovalFlags::*option;
};

// The phrase passes in the order they run. The order matters: a
// file-count cut takes everything after its phrase, so the comments behind
// it are gone before their own phrase passes look for them.
inline constexpr PhrasePass pattern_table[] = {
    {file_count_list, StripMode::file_count,
     &RemovalFlags::remove_file_comments},
    {files_colon_list, StripMode::standard,
     &RemovalFlags::remove_file_comments},
    {newest_list, StripMode::standard, &RemovalFlags::remove_newest_comments},
    {oldest_list, StripMode::standard, &RemovalFlags::remove_oldest_comments},
    {date_list, StripMode::standard, &RemovalFlags::remove_date_comments},
    {size_list, StripMode::standard, &RemovalFlags::remove_size_comments},
    {uploader_list, StripMode::uploader,
     &RemovalFlags::remove_uploader_comments},
};

}  // namespace veldrix
