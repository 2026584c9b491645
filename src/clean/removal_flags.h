#pragma once

namespace veldrix {

// Which kinds of comment a run removes.
struct RemovalFlags {
  bool remove_file_comments = false;      // F
  bool remove_newest_comments = false;    // N
  bool remove_oldest_comments = false;    // O
  bool remove_date_comments = false;      // L
  bool remove_size_comments = false;      // S
  bool remove_uploader_comments = false;  // U

  // True when any of the six kinds is to be removed.
  bool any() const {
    return remove_file_comments || remove_newest_comments ||
           remove_oldest_comments || remove_date_comments ||
           remove_size_comments || remove_uploader_comments;
  }
};

}  // namespace veldrix
