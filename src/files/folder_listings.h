#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "os/os.h"

namespace veldrix {

// The system, with a folder's listing read once and given again for as
// long as the folder is unchanged. A pass looks at its FileDir's folder
// many times over: for the names that are missing in the spelling given
// (the temporary file, the backup), found then in any letter case; for the
// hidden files that killed runs left beside the FileDir and its backup;
// for the numbered backups. Each look reads the whole folder, so a list
// whose FileDirs share one folder of many names would pay for the folder
// again and again.
//
// A listing is given again only while the folder is the one it was read
// from, with the same modification time, which every name made, renamed
// or removed in it changes, by whoever does it: a folder that another
// program changed is read anew. What this process changes in the folder
// through this system (a file made, renamed, moved, linked or removed)
// keeps the listing true: the folder is looked at just before the change
// and just after it, and the listing follows the change only where the
// folder was still as listed just before it. A child program (an external
// interpreter's COPY or DEL) has every listing read anew. Where the file
// system's clock is coarse (older kernels, some file systems), another
// program's change within the same tick as this process's last look at
// the folder leaves its time as it was, and goes unseen until another
// program changes the folder again; current Linux gives a folder that
// was looked at a time of its own at its next change.
//
// Only where names differ in letter case and a rename is one step (POSIX)
// are listings kept: where names are found in any case nothing is listed
// to find them, and where a replace takes two steps (Windows) the system
// itself makes and removes side files beside the names it replaces. A few
// folders' listings are kept, those looked at last, so that memory does
// not grow with the folders a run goes through.
class FolderListings final : public OsWrapper {
 public:
  explicit FolderListings(Os& target) : OsWrapper(target) {}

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
  // A folder's names, and the folder as it was when they were true.
  struct Listing {
    std::string key;
    std::vector<std::string> names;
    FileStatus folder;
    // Known no longer to say what the folder holds: read anew when asked.
    bool stale = false;
  };
  // A change of a name that a call is about to make: the listing of its
  // folder, where one is kept and the folder is still as listed.
  struct Change {
    Listing* listing = nullptr;
    std::string name;
  };

  Listing* kept(const std::string& key);
  Change before_change(const std::string& path, const Change* with = nullptr);
  // After the call: `added` gives the name, else it is taken away. Where
  // the call failed the folder's listing is read anew next time.
  void after_change(const Change& change, bool added, SysError error);
  void after_changes(const Change& gone, const Change& made, SysError error);

  // Whether this system's listings may be kept at all.
  bool keeps();

  // Guards the listings; held over the calls that change a folder, so that
  // a listing and a change on another thread (a copy in the background)
  // never cross. A terminating signal's handler waits for the last steps
  // of a copy in the background, which may need it: those run only while
  // the thread that started the copy waits for them, holding nothing here.
  std::mutex m_mutex;
  // The folders looked at last first.
  std::list<Listing> m_listed;
};

}  // namespace veldrix
