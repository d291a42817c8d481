// Reading the offline city archives with minizip: the entries' names and
// sizes, and unzipping an archive's entries of one folder into place. Paths
// are UTF-8. Any thread; an open archive is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VString.h"

struct LocalMapZipEntry {
  std::string name;  // whole, as stored
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;  // zip64 sizes read from the entry's extra field
  bool encrypted = false;
  // Bytes of the entry's central directory record.
  uint64_t recordSize = 0;
};

enum class LocalMapZipListing {
  kRead,      // every entry listed
  kUnopened,  // not an archive, its end record cannot be read, or its
              // records do not fill the directory it declares
  kDamaged,   // a record of the directory cannot be read
};

// Whole archive: the declared unzipped bytes of the entries written may be
// at most this many times their compressed bytes, plus kZipRatioSlack.
constexpr uint64_t kZipMaxRatio = 100;
constexpr uint64_t kZipRatioSlack = 1048576;

// The archive's entries in archive order. The entries walked must fill the
// central directory exactly as its end record declares it (the entry count
// of an archive written with more than 65,535 entries and no zip64 end
// record reads 65,535: the walk goes on to the directory's end).
LocalMapZipListing ListZipEntries(const std::string& archive, std::vector<LocalMapZipEntry>* entries);

// True when the entry name, with "/" and "\" both separators, names a place
// inside the folder it is unzipped to: not empty, not absolute, no ".."
// component.
bool ZipEntryStaysInside(const std::string& name);

// True when the name stays inside and lies in the relative folder `within`
// ("KestuMap/vmp/h/"; empty and "." components ignored on both sides), or
// names that folder itself.
bool ZipEntryWithin(const std::string& name, const std::string& within);

// Unzips the archive's entries that lie in `within` under their relative
// paths into the folder (made with its parents); every other entry writes
// nothing. 1 when each of them was written whole, 0 otherwise. The archive
// is refused before anything is written when a name would leave the folder,
// an entry to write is encrypted, the entries' compressed sizes exceed the
// archive's size, or their unzipped sizes exceed kZipMaxRatio. Files are
// written beside their place and moved there once every entry was read and
// checked (size and checksum); nothing is ever written through a symbolic
// link: a link (or anything but a folder) in a folder's place, or anything
// but a file in a file's place, fails the archive. On failure every file
// and folder the archive made is removed again.
int UnzipToFolder(const _kestu_vi::CVString& archive, const _kestu_vi::CVString& folder, const std::string& within);
