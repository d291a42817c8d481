// One set of styles: the four style files ("mapstyle.sty", "trafficstyle.sty",
// "satellitestyle.sty", "street.sty"; index 0..3) parsed lazily into level
// tables (style id -> entry keys) and entry tables, the resource pack and
// the overlay tables read from it ("point.sty", "line.sty", "imgres.cfg").
// No lock of its own: the style engine serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "map/engine/dev/src/app/map/control/ResPack.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"

namespace _kestu_framework {

class StyleSet {
 public:
  static constexpr int kFiles = 4;
  struct File {
    CVString m_strName;
    float m_fColor[4] = {};
    std::vector<std::map<uint16_t, std::vector<uint16_t>>> m_levels;
    std::map<uint16_t, tagStyleEntry*> m_entries;
    bool m_bParsed = false;
  };

  StyleSet();
  ~StyleSet();
  StyleSet(const StyleSet&) = delete;
  StyleSet& operator=(const StyleSet&) = delete;

  int PrepareLoad(const CVString& folder, int dpi, int variant, float scale);
  void ClearStyles();
  tagStyleEntry* FindStyle(uint32_t id, uint32_t level, int kind, uint32_t file);
  int ParseStyleFile(uint32_t file);
  // Parses one style file image (for tests and the parser's fuzzing).
  int ParseStyleBuffer(uint32_t file, const unsigned char* data, uint32_t size);

  // Pack handling: opens F + P after the pending-pack moves; 1 when open.
  int OpenPack(const CVString& folder, const CVString& packName);
  int OpenNewPack(const CVString& folder);
  int LoadOverlayStyles();
  void ClearOverlayStyles();
  // An entry of the pack in a new engine buffer; 0 when missing or empty.
  int ReadPackEntry(const CVString& name, unsigned char** data, uint32_t* size) const;

  static void DeleteEntry(tagStyleEntry* entry);

  File m_files[kFiles];
  int m_nFileCount = 0;
  CVString m_strFolder;
  int m_nVariant = 0;
  int m_nDpi = 0;
  float m_fScale = 1.0f;
  uint64_t m_nHeader = 0;

  CVString m_strPackFolder;
  ResPackReader m_pack;
  bool m_bPackOpen = false;
  std::vector<tagPointStyle> m_points;
  std::vector<tagLineStyle> m_lines;
  std::map<uint32_t, tagImageRes*> m_images;
};

}  // namespace _kestu_framework
