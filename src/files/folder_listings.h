#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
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
// Within a step of work on files (`begin_step`: one step of a FileDir's
// pass, such as making its backup) a folder is looked at once: a listing
// read or looked at since the step began is given again without another
// look, as nothing but this process's own changes, which it follows, can
// have reached it in that moment that the next step would not see. The
// looks just before and after a change are made all the same, so that a
// change of another program is never taken for this process's own. Outside
// a step every listing asked for is looked at first.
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

  // A listing's names stand in the order of their bytes in capitals, so
  // that the names a lookup wants, which all begin with one text in any
  // letter case, stand together and are found without a look at the rest.
  struct CapitalsOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Names = std::multiset<std::string, CapitalsOrder>;

  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override;
  SysError list_names(const std::string& path, std::string_view start,
                      const NameFilter& keep,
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

  // Begins a step, ending the one before: listings looked at before it are
  // looked at again when next asked for.
  void begin_step();
  // Ends the step: until the next one begins, every listing asked for is
  // looked at first.
  void end_step();

 private:
  // A folder's names, and the folder as it was when they were true.
  struct Listing {
    std::string key;
    Names names;
    FileStatus folder;
    // Known no longer to say what the folder holds: read anew when asked.
    bool stale = false;
    // The step in which the folder was last found as listed; 0: none.
    std::uint64_t step = 0;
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
  void trust_only(const Listing* one, const Listing* other = nullptr);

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
  // The step going on (0 for none), and the number the next one takes.
  std::uint64_t m_step = 0;
  std::uint64_t m_next_step = 1;
};

// One step of work on files on `listings` while it lasts (nothing when
// there are none): begun by `next`, ended by `pause` and at the end.
class ListingSteps {
 public:
  explicit ListingSteps(FolderListings* listings) : m_listings(listings) {}
  ~ListingSteps() { pause(); }
  ListingSteps(const ListingSteps&) = delete;
  ListingSteps& operator=(const ListingSteps&) = delete;

  void next() {
    if (m_listings != nullptr) {
      m_listings->begin_step();
    }
  }
  void pause() {
    if (m_listings != nullptr) {
      m_listings->end_step();
    }
  }

 private:
  FolderListings* m_listings;
};

}  // namespace veldrix
