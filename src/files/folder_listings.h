#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/os.h"

namespace veldrix {

// The system, with each folder listed once while a pass runs. A pass looks
// at its FileDir's folder many times over: for the names that are missing
// in the spelling given (the temporary file, the backup), found then in
// any letter case; for the hidden files that killed runs left beside the
// FileDir and its backup; for the numbered backups. Each look reads the
// whole folder, so a list whose FileDirs share one folder of many names
// would pay for the folder again and again. While kept (`Keeping`), a
// folder's listing is read from the system the first time and given again
// afterwards, kept true by this process's own changes to the folder
// through this system: a file made, renamed, moved, linked or removed.
//
// What others change in the folder meanwhile is not seen until the pass
// is over. The listings serve only what a pass looks for, and the pass
// holds its FileDir and temporary file locked: another run cannot be
// working on them, a hidden file of a killed run cannot appear while it
// runs, and a file that another program removed is passed over when it is
// opened, as before. A run through an external interpreter (a child
// program) forgets every listing, as its COPY and DEL change folders
// behind this system's back.
//
// Only where names differ in letter case and a rename is one step (POSIX)
// are listings kept: where names are found in any case nothing is listed
// to find them, and where a replace takes two steps (Windows) the system
// itself makes and removes side files beside the names it replaces.
class FolderListings final : public OsWrapper {
 public:
  explicit FolderListings(Os& target) : OsWrapper(target) {}

  // Listings are kept while one of these lives, and all forgotten when the
  // last one goes.
  class Keeping {
   public:
    explicit Keeping(FolderListings* listings);
    ~Keeping();
    Keeping(const Keeping&) = delete;
    Keeping& operator=(const Keeping&) = delete;

   private:
    FolderListings* m_listings;
  };

  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override;
  SysError create_exclusive(const std::string& path, std::uint32_t mode,
                            int* handle) override;
  SysError open_append(const std::string& path, int* handle) override;
  SysError rename_file(const std::string& from, const std::string& to) override;
  SysError move_file(const std::string& from, const std::string& to) override;
  SysError remove_file(const std::string& path) override;
  SysError link_file(const std::string& from, const std::string& to) override;
  ChildResult run_child(const std::string& path,
                        const std::vector<std::string>& arguments) override;

 private:
  void keep();
  void forget();
  // After a call that gave `path` (`added`) or took it away: the listing
  // of its folder follows. Should the call have failed, or the folder be
  // kept under another spelling of its path, what the folder holds now is
  // not known, and its listings are forgotten.
  void changed(const std::string& path, bool added, SysError error);

  // A folder's names, and the folder they were read from.
  struct Listing {
    std::vector<std::string> names;
    FileStatus folder;
  };

  // Guards what follows; held over the calls that change a folder, so that
  // a listing and a change on another thread (a copy in the background)
  // never cross.
  std::mutex m_mutex;
  int m_keepers = 0;
  // Whether this system's listings may be kept at all.
  bool m_kept = false;
  // The listings by the folder's path as it was asked for, without a
  // final "/" ("." for the current folder).
  std::map<std::string, Listing> m_listed;
};

}  // namespace veldrix
