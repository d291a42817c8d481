/*
 * Builds city event requests, parses the answers into lists and looks lists or single events up.
 * MakeRequest writes the city as decimal text into the mission's m_strName, and OnData expects its
 * name in that same form to know which stored list an answer concerns. Each answer is parsed into
 * a fresh element outside the lock, and only the exchange in m_arrElements happens under m_mutex.
 * FindElement and Command search that vector from the newest end and hand out copies, so callers
 * never hold a pointer into it.
 */
#include "map/engine/dev/src/app/map/data/traffic/VIDDataEVT.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

namespace {

// Owns the parsed tree, so the many early returns of ParseJson need no cleanup of their own.
struct JsonTree {
  VJsonItem* root = nullptr;
  ~JsonTree() {
    if (root) VJsonDelete(root);
  }
};

}  // namespace

// ---- one city's list ----

void CKVIDDataEVTElement::Clear() {
  m_nCityCode = -1;
  m_nTime = 0;
  m_nReceiveTime = 0;
  m_nInterval = 0;
  m_arrLabels.clear();
}

// Deep copy, since the labels are held by unique_ptr. A null label in the source leaves this
// element empty with city -1 instead of half copied.
CKVIDDataEVTElement& CKVIDDataEVTElement::operator=(const CKVIDDataEVTElement& o) {
  if (this == &o) return *this;
  Clear();
  for (const auto& label : o.m_arrLabels) {
    if (!label) {
      Clear();
      return *this;
    }
    m_arrLabels.push_back(std::make_unique<CKVDBGeoMEventLable>(*label));
  }
  m_nCityCode = o.m_nCityCode;
  m_nTime = o.m_nTime;
  m_nReceiveTime = o.m_nReceiveTime;
  m_nInterval = o.m_nInterval;
  return *this;
}

// Only a return of 0 leaves a usable new list: a failure after Clear may leave the time or city
// set without labels. Null or empty input gives -1 without touching *error.
int CKVIDDataEVTElement::ParseJson(const char* utf8, int length, int* error) {
  if (!utf8 || length <= 0) return -1;
  auto fail = [&](int code) {
    if (error) *error = code;
    return -1;
  };
  int size = 0;
  char* text = _kestu_vi::CVCMMap::Utf8ToCodePage0(utf8, length, &size);
  if (!text) return fail(102);
  JsonTree tree;
  tree.root = VJsonParse(text);
  _kestu_vi::CVCMMap::FreeCodePage0(text);
  if (!tree.root || tree.root->type != VJson_Object) return fail(3);
  const VJsonItem* result = VJsonGetObjectItem(tree.root, "result");
  if (!result || result->type != VJson_String || !result->valuestring) return fail(3);
  std::string r = result->valuestring;
  // Returns before Clear, so a list already held here stays and just its receive time moves.
  if (r == "1") {
    m_nReceiveTime = VTime_GetEpochSeconds();
    return 1;
  }
  if (r != "0") return fail(3);
  Clear();
  const VJsonItem* time = VJsonGetObjectItem(tree.root, "time");
  if (!time || time->type != VJson_Number) return fail(3);
  m_nTime = time->valueint;
  m_nReceiveTime = VTime_GetEpochSeconds();
  const VJsonItem* city = VJsonGetObjectItem(tree.root, "city_code");
  if (!city || city->type != VJson_String || !city->valuestring) return fail(3);
  m_nCityCode = std::atoi(city->valuestring);
  const VJsonItem* content = VJsonGetObjectItem(tree.root, "content");
  if (!content || content->type != VJson_Array) return fail(3);
  int n = VJsonGetArraySize(content);
  for (int i = 0; i < n; ++i) {
    auto label = std::make_unique<CKVDBGeoMEventLable>();
    label->m_nCityCode = static_cast<uint32_t>(m_nCityCode);
    label->m_nTime = static_cast<uint32_t>(m_nTime);
    const VJsonItem* item = VJsonGetArrayItem(content, i);
    int code = 0;
    // One unreadable item discards the whole list; no partial list is passed on.
    if (!item || item->type != VJson_Object || label->ReadJson(item, &code) != 0) {
      Clear();
      return fail(3);
    }
    m_arrLabels.push_back(std::move(label));
  }
  // Optional, and converted from minutes to seconds: "5" gives 300. When absent, m_nInterval stays
  // 0, which OnData takes as "keep the current interval".
  const VJsonItem* interval = VJsonGetObjectItem(tree.root, "Interval");
  if (interval && interval->type == VJson_String && interval->valuestring)
    m_nInterval = std::atoi(interval->valuestring) * 60;
  return 0;
}

// The result belongs to this element and dies with its label list. The comparison is bounded by
// the size of m_szId.
const CKVDBGeoMEventLable* CKVIDDataEVTElement::FindLabel(const char* id) const {
  if (!id) return nullptr;
  for (const auto& label : m_arrLabels)
    if (label && std::strncmp(label->m_szId, id, sizeof(label->m_szId)) == 0) return label.get();
  return nullptr;
}

// ---- the store ----

int CKVIDDataEVT::Init(const CVString& name, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int maxElements,
                       CKVMDCache* cache) {
  // A refused call leaves the earlier state alone; an accepted one drops all lists. The buffer is
  // checked but not kept.
  if (name.IsEmpty() || !holder || !buffer || !cache) return 0;
  Clear();
  m_strName = name;
  m_pConfig = holder;
  m_nMaxElements = maxElements;
  m_pCache = cache;
  return 1;
}

void CKVIDDataEVT::Clear() {
  m_strName.Empty();
  m_pConfig = nullptr;
  m_pCache = nullptr;
  m_nMaxElements = 0;
  // Seconds, in force until an answer brings its own non-zero interval.
  m_nInterval = 300;
  CVMutexLock guard(m_mutex);
  m_arrElements.clear();
}

int CKVIDDataEVT::ElementCount() {
  CVMutexLock guard(m_mutex);
  return static_cast<int>(m_arrElements.size());
}

int CKVIDDataEVT::MakeRequest(int city, const CVString& time, CKVDBMission& out) {
  CVString url;
  CDataUrlBuilder builder;
  if (!builder.GetTrafficEventUrl(url, city, time)) return 0;
  out.Clear();
  out.m_nKind = 12;
  out.m_strUrl = url;
  out.m_strName.Format("%d", city);
  return 1;
}

int CKVIDDataEVT::OnData(const CVString& name, const char* bytes, int length, int* error) {
  char digits[16] = {};
  _kestu_vi::CVCMMap::UnicodeToUtf8Buffer(name, digits, sizeof(digits));
  int city = std::atoi(digits);
  auto element = std::make_unique<CKVIDDataEVTElement>();
  int r = element->ParseJson(bytes, length, error);
  if (r == 0) {
    if (element->m_nInterval != 0) m_nInterval = element->m_nInterval;
    {
      CVMutexLock guard(m_mutex);
      // Tested before the push, hence the one extra list: with a limit of 10, the eleventh city is
      // still added, and the twelfth first drops the front.
      if (static_cast<int>(m_arrElements.size()) > m_nMaxElements && !m_arrElements.empty())
        m_arrElements.erase(m_arrElements.begin());
      // The city's earlier list goes and the new one is appended, which keeps the front the one
      // stored longest ago.
      for (size_t i = m_arrElements.size(); i-- > 0;)
        if (m_arrElements[i]->m_nCityCode == city) {
          m_arrElements.erase(m_arrElements.begin() + static_cast<long>(i));
          break;
        }
      m_arrElements.push_back(std::move(element));
    }
    // Posted once the block above has released m_mutex.
    _kestu_vi::CVMsg::PostMessage(65289, 21, 0, nullptr);
    return 0;
  }
  // An unchanged answer renews the stored list's receive time but still returns -1, and no message
  // is posted.
  if (r == 1) {
    CVMutexLock guard(m_mutex);
    for (size_t i = m_arrElements.size(); i-- > 0;)
      if (m_arrElements[i]->m_nCityCode == city) {
        m_arrElements[i]->m_nReceiveTime = element->m_nReceiveTime;
        break;
      }
  }
  return -1;
}

int CKVIDDataEVT::FindElement(int city, CKVIDDataEVTElement& out) {
  // -1 is the city of a cleared element, so it is never a valid search.
  if (city == -1) return 0;
  CVMutexLock guard(m_mutex);
  for (size_t i = m_arrElements.size(); i-- > 0;)
    if (m_arrElements[i]->m_nCityCode == city) {
      out = *m_arrElements[i];
      return 1;
    }
  return 0;
}

int CKVIDDataEVT::Command(int code, const char* text, void** out) {
  if (code == 404) return m_nInterval;
  if (code != 402 || !text || std::strlen(text) < 31) return 0;
  // The digits before the first "_" select the list: an id starting "131_" is searched for in city
  // 131 alone.
  const char* bar = std::strchr(text, '_');
  if (!bar || bar == text || bar - text > 31) return 0;
  int city = std::atoi(std::string(text, static_cast<size_t>(bar - text)).c_str());
  if (city == -1) return 0;
  CVMutexLock guard(m_mutex);
  for (size_t i = m_arrElements.size(); i-- > 0;) {
    if (m_arrElements[i]->m_nCityCode != city) continue;
    const CKVDBGeoMEventLable* label = m_arrElements[i]->FindLabel(text);
    if (!label) return 0;
    // Copied so that the pointer outlives changes to the lists; the next successful 402 overwrites
    // it.
    m_lastFound = *label;
    if (out) *out = &m_lastFound;
    return 1;
  }
  return 0;
}

}  // namespace _kestu_framework
