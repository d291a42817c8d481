// Reading the offline city archives with minizip: the entries' names and
// sizes, and unzipping an archive into a folder. Paths are UTF-8. Any
// thread; an open archive is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VString.h"

typedef void* unzFile;

struct LocalMapZipEntry {
  std::string name;  // whole, as stored
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
};

enum class LocalMapZipListing {
  kRead,      // every entry listed
  kUnopened,  // not an archive, or its end record cannot be read
  kDamaged,   // the directory breaks off after it was opened
};

// The archive's entries in archive order.
LocalMapZipListing ListZipEntries(const std::string& archive, std::vector<LocalMapZipEntry>* entries);

// True when the entry name, with "/" and "\" both separators, names a place
// inside the folder it is unzipped to: not empty, not absolute, no ".."
// component.
bool ZipEntryStaysInside(const std::string& name);

// Unzips every entry under its relative path into the folder (made with its
// parents): 1 when every entry was written whole, 0 otherwise. An archive
// holding a name that would leave the folder writes nothing. An entry whose
// bytes do not match its checksum or run past its declared size fails the
// archive and its partial file is removed; a name the file system refuses
// fails it too. Entries written before a failure stay.
int UnzipToFolder(const _kestu_vi::CVString& archive, const _kestu_vi::CVString& folder);

// The current entry of an open archive into the folder (UTF-8, ending with
// "/"), through the caller's buffer: 1 when written (a folder entry makes
// its folders only), 0 on failure with no partial file left.
int UnzipCurrentEntry(unzFile zip, const std::string& folder, size_t bufferSize, void* buffer);
