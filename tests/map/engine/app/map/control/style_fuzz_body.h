// One fuzz input for the style side's parsers of outside bytes; the first
// byte picks: 0 a style file, 1 a resource pack (open and read every
// entry), 2 a merge of two packs (the rest split in halves), 3 the overlay
// style files of a pack, 4 an old settings file. Shared by the seeded
// mutation test and the libFuzzer target.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/control/ResPack.h"
#include "map/engine/dev/src/app/map/control/StyleSet.h"
#include "map/engine/dev/src/app/map/control/VSysConfig.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"

namespace stylefuzz {

// The static is filled once, on the first call, so all inputs of a process share one folder. The
// trailing slash lets callers join a file name by plain concatenation.
inline const std::string& Folder() {
  static std::string folder = [] {
    std::string t = (std::filesystem::temp_directory_path() / "fq-stylefuzz-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return t + "/";
  }();
  return folder;
}

// The file is replaced whole, since names are reused from input to input and a shorter body must
// not keep the tail of a longer one.
inline void Put(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream f(Folder() + name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline _kestu_vi::CVString Path(const std::string& name) { return _kestu_vi::CVString((Folder() + name).c_str()); }

inline void ReadAll(const _kestu_framework::ResPackReader& r) {
  for (const std::string& name : r.m_order) {
    _kestu_vi::CVString n(name.c_str());
    uint32_t len = r.GetEntryLength(n);
    // GetEntryLength answers 0xFFFFFFFF for a name it does not know; entries over 16 MiB are
    // passed over to bound the memory one input can claim.
    if (len == 0xFFFFFFFFu || len > (1u << 24)) continue;
    std::vector<unsigned char> buffer(len + 1);
    r.ReadEntry(n, buffer.data(), len);
  }
}

inline void One(const uint8_t* data, size_t size) {
  using namespace _kestu_framework;
  if (size < 1) return;
  uint8_t pick = data[0] % 5;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  switch (pick) {
    case 0: {
      StyleSet set;
      // The byte that picked this case also sets the load: 130 is a multiple of 5 with the top bit
      // set, so it gives 326 dpi and variant 130 >> 5 = 4, while 0 gives 163 dpi and variant 0.
      set.PrepareLoad(Path(""), data[0] & 0x80 ? 326 : 163, data[0] >> 5, 1.5f);
      if (set.ParseStyleBuffer(0, body, static_cast<uint32_t>(n)))
        for (uint32_t id = 0; id < 64; ++id)
          for (int kind = 0; kind < 6; ++kind) set.FindStyle(id, 1 + id % 20, kind, 0);
      break;
    }
    case 1: {
      Put("p.rs", body, n);
      ResPackReader r;
      if (r.Open(Path("p.rs")) == 0) ReadAll(r);
      break;
    }
    case 2: {
      size_t half = n / 2;
      Put("c.rs", body, half);
      Put("s.rs", body + half, n - half);
      if (ResPackMerge(Path("c.rs"), Path("s.rs"), Path("n.rs"))) {
        ResPackReader r;
        if (r.Open(Path("n.rs")) == 0) ReadAll(r);
      }
      // Removed so that the next merge cannot find this one's result.
      std::filesystem::remove(Folder() + "n.rs");
      break;
    }
    case 3: {
      // The body as each of the three overlay files of a pack.
      std::string text(reinterpret_cast<const char*>(body), n);
      // The three entries have the same position 0 and the same length, so one copy of the text
      // serves them all.
      std::string index = "{\"ua\":0,\"files\":[{\"n\":\"point.sty\",\"p\":0,\"l\":" + std::to_string(n) +
                          "},{\"n\":\"line.sty\",\"p\":0,\"l\":" + std::to_string(n) +
                          "},{\"n\":\"imgres.cfg\",\"p\":0,\"l\":" + std::to_string(n) + "}]}";
      // The index length goes little-endian into bytes 10 to 13 (300 becomes 2C 01 00 00), zeros
      // fill up to byte 46, and the index and then the entry bytes follow.
      std::vector<uint8_t> pack = {'R', 'S', 1, 0, 0, 0, 7, 0, 0, 0};
      uint32_t len = static_cast<uint32_t>(index.size());
      for (int i = 0; i < 4; ++i) pack.push_back(static_cast<uint8_t>(len >> (8 * i)));
      pack.resize(46, 0);
      pack.insert(pack.end(), index.begin(), index.end());
      pack.insert(pack.end(), text.begin(), text.end());
      Put("ResPack.rs", pack.data(), pack.size());
      StyleSet set;
      if (set.OpenPack(Path(""), _kestu_vi::CVString("ResPack.rs"))) set.LoadOverlayStyles();
      break;
    }
    default: {
      // Set up once per process, with the storage component registered before the first Init; the
      // reference taken here is kept, so the pointer stays good for later inputs.
      static CVSysConfig* config = [] {
        _kestu_vi::CVComRegistry::Init();
        _kestu_vi::CVComRegistry::RegisterComponent(_kestu_vi::CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                                    CreateSqliteDataStorageInstance);
        CVSysConfig* c = CVSysConfig::GetInstance();
        c->AddRef();
        return c;
      }();
      Put("old.cfg", body, n);
      config->Init(Path(""), _kestu_vi::CVString("settings"), _kestu_vi::CVString("fifo"), 64, 64, 1 << 20,
                   Path("old.cfg"));
      break;
    }
  }
}

}  // namespace stylefuzz
