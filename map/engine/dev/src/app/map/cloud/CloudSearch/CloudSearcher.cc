/*
 * Turns a search option into a request on the cloud control and carries the answer back to the
 * observers. Request sends the URL and remembers the asker; the engine message comes back later as
 * a notification and passes through onEngineMessage, onMsgProc and onAppDataOK, which choose
 * between fetching a result and reporting an error code. Result takes the text, decodeAnswer
 * rewrites it and Deliver calls the observers. The mutex guards just the shared instance; the
 * observer list, the asker and the engine pointer have no lock of their own.
 */
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudSearcher.h"

#include <mutex>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudControl.h"
#include "map/engine/dev/src/app/map/cloud/KMCloudEngine.h"
#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"

namespace {

// The mutex and the pointer below are allocated once and never freed, so they stay usable while
// other static objects are being destroyed at exit.
std::mutex& InstanceLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::shared_ptr<CloudSearcher>& Instance() {
  static auto* p = new std::shared_ptr<CloudSearcher>;
  return *p;
}

void AppendUtf8(std::string& out, uint32_t c) { out += platform::foundation::text::codePointToUtf8(c); }

// The value of a hexadecimal digit, or -1, which ends the digit run in replaceUnicode.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Backslash, r, backslash, n as a line feed.
std::string CrLf(const std::string& in) {
  std::string out;
  for (size_t k = 0; k < in.size();) {
    // Near the end of the text compare sees fewer than four characters and simply does not match.
    // A lone backslash and n is left as it is.
    if (in.compare(k, 4, "\\r\\n") == 0) {
      out += '\n';
      k += 4;
    } else {
      out += in[k++];
    }
  }
  return out;
}

// The value with CrLf applied to every text in it, keys included.
platform::foundation::Value Lines(const platform::foundation::Value& v) {
  namespace pf = platform::foundation;
  if (v.isString()) return pf::Value(CrLf(v.string()));
  if (v.isArray()) {
    pf::Value::Array items;
    for (const pf::Value& item : v.arrayItems()) items.push_back(Lines(item));
    return pf::Value(std::move(items));
  }
  if (v.isDictionary()) {
    pf::Dictionary d;
    for (const auto& [key, item] : v.dictionaryItems()) d.set(CrLf(key), Lines(item));
    return pf::Value(std::move(d));
  }
  // Numbers, booleans and null hold no text and pass through unchanged.
  return v;
}

}  // namespace

std::shared_ptr<CloudSearcher> CloudSearcher::getCloudSearchInstance() {
  std::lock_guard<std::mutex> g(InstanceLock());
  if (!Instance()) {
    // shared_from_this in initCloudSearch needs an owning shared_ptr, so the set-up cannot move
    // into the constructor. It runs with the lock held; calling getCloudSearchInstance from inside
    // it would deadlock.
    std::shared_ptr<CloudSearcher> s(new CloudSearcher);
    Instance() = s;
    s->initCloudSearch();
  }
  return Instance();
}

void CloudSearcher::releaseCloudSearchInstance() {
  // Takes the reference out under the lock and drops it after the inner block. If it was the last
  // one, the destructor runs with the mutex free. A caller that still holds a reference keeps the
  // object alive.
  std::shared_ptr<CloudSearcher> gone;
  {
    std::lock_guard<std::mutex> g(InstanceLock());
    gone = std::move(Instance());
    Instance().reset();
  }
}

CloudSearcher::~CloudSearcher() { unInitCloudSearch(); }

void CloudSearcher::initCloudSearch() {
  m_hasList = true;
  curReqPriority = 0;
  KMKNotificationCenter::sharedInstance().defaultCenter()->addObserver(
      shared_from_this(), &CloudSearcher::onEngineMessage, kKMKNotificationCloudSearchEngine);
  m_pEngine = KMCloudEngine::GetInstance();
  if (m_pEngine) KMCloudEngine::Attach(m_pEngine);
}

// Notifications are cut off before the engine is destroyed. With m_pEngine null, Control returns
// null and later requests are refused.
void CloudSearcher::unInitCloudSearch() {
  m_observers.clear();
  m_hasList = false;
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(this);
  if (m_pEngine) KMCloudEngine::DestroyInstance();
  m_pEngine = nullptr;
}

_kestu_framework::CCloudInterface* CloudSearcher::Control() const {
  return m_pEngine ? m_pEngine->control() : nullptr;
}

bool CloudSearcher::addObserver(std::shared_ptr<CloudSearcherDelegate> observer) {
  if (!m_hasList) return false;
  // Duplicates are not filtered: an observer added twice is called twice per answer, and
  // removeObserver erases both entries.
  m_observers.push_back(std::move(observer));
  return true;
}

bool CloudSearcher::removeObserver(const std::shared_ptr<CloudSearcherDelegate>& observer) {
  if (!m_hasList) return false;
  std::erase(m_observers, observer);
  return true;
}

template <class F>
void CloudSearcher::Deliver(F f) {
  // Iterates over a copy, because a callback may add or remove observers. An asker must also be in
  // the list to hear anything; if it has been destroyed since, asker is null, matches no entry,
  // and nobody is called.
  std::vector<std::shared_ptr<CloudSearcherDelegate>> list = m_observers;
  std::shared_ptr<CloudSearcherDelegate> asker = m_asker.lock();
  for (auto& o : list)
    if (o && (m_anyObserver || o == asker)) f(*o);
}

bool CloudSearcher::Request(const CloudSearchUrlSource* info, bool detail,
                            const std::shared_ptr<CloudSearcherDelegate>& asker) {
  if (!info) return false;
  std::optional<std::string> url = info->getUrlString();
  if (!url || url->empty()) return false;
  _kestu_framework::CCloudInterface* control = Control();
  if (!control) return false;
  _kestu_vi::CVBundle b;
  b.SetString(_kestu_vi::CVString("url"), _kestu_vi::CVCMMap::Utf8ToUnicode(url->data(), static_cast<int>(url->size())));
  const bool started = (detail ? control->DetailSearch(b) : control->Search(b)) != 0;
  // A refused request leaves the earlier asker in place. m_anyObserver records that no asker was
  // given, which the weak pointer alone could not tell apart from an asker that has died.
  if (started) {
    m_asker = asker;
    m_anyObserver = asker == nullptr;
  }
  return started;
}

// The local, nearby and bound searches differ just in the URL their option builds; all three are
// list requests and share one result slot.
bool CloudSearcher::localSearchWithSearchInfo(const CloudSearchUrlSource* info,
                                              const std::shared_ptr<CloudSearcherDelegate>& asker) {
  return Request(info, false, asker);
}
bool CloudSearcher::nearbySearchWithSearchInfo(const CloudSearchUrlSource* info,
                                               const std::shared_ptr<CloudSearcherDelegate>& asker) {
  return Request(info, false, asker);
}
bool CloudSearcher::boundSearchWithSearchInfo(const CloudSearchUrlSource* info,
                                              const std::shared_ptr<CloudSearcherDelegate>& asker) {
  return Request(info, false, asker);
}
bool CloudSearcher::detailSearchWithSearchInfo(const CloudSearchUrlSource* info,
                                               const std::shared_ptr<CloudSearcherDelegate>& asker) {
  return Request(info, true, asker);
}

void CloudSearcher::cancelCloudSearch() {
  if (auto* c = Control()) c->Cancel();
}

void CloudSearcher::onEngineMessage(const platform::foundation::Notification& n) {
  auto param = n.objectAs<_MsgParam_t>();
  if (!param) return;
  onMsgProc(param->msg, param->wParam, static_cast<unsigned int>(param->lParam));
}

// A zero message or result type marks a failure, and errorType is then the code handed on. For
// example, (0x20000, 0, 5) reports code 5, while (0x20000, 10001, 0) goes on to fetch the list
// answer.
int CloudSearcher::onMsgProc(unsigned int msgId, unsigned int resultType, unsigned int errorType) {
  if (msgId == 0 || resultType == 0) {
    onHandleExceptionMsg(static_cast<int>(errorType));
    return 1;
  }
  if (msgId != _kestu_framework::kCloudMessage) return 1;
  return onAppDataOK(resultType, errorType);
}

int CloudSearcher::onAppDataOK(unsigned int resultType, unsigned int errorType) {
  if (errorType != 0) {
    onHandleExceptionMsg(static_cast<int>(errorType));
    return 1;
  }
  if (resultType == _kestu_framework::kCloudListRequest) getCloudSearchResult();
  else if (resultType == _kestu_framework::kCloudDetailRequest) getCloudSearchDetailResult();
  return 1;
}

void CloudSearcher::getCloudSearchResult() { Result(_kestu_framework::kCloudListRequest, false); }
void CloudSearcher::getCloudSearchDetailResult() { Result(_kestu_framework::kCloudDetailRequest, true); }

// Observers get code 11 when there is no control or no kept text, and -1 when the bytes are not
// UTF-8. An empty text is dropped without telling anyone.
void CloudSearcher::Result(int type, bool detail) {
  _kestu_framework::CCloudInterface* control = Control();
  const char* text = control ? control->GetResult(type) : nullptr;
  if (!text) {
    onHandleExceptionMsg(11);
    return;
  }
  // Copied at once, since the control lends the text from a single buffer and a callback may start
  // another request.
  std::string s = text;
  if (s.empty()) return;
  // Bytes that are no UTF-8 text are an answer that cannot be read.
  if (!platform::foundation::text::isValidUtf8(s)) {
    onHandleExceptionMsg(-1);
    return;
  }
  // Decoded once for all receivers; it may be none, which observers must be ready for.
  std::optional<std::string> decoded = decodeAnswer(s);
  Deliver([&](CloudSearcherDelegate& o) {
    if (detail) o.onCloudSearchDetailResult(decoded);
    else o.onCloudSearchResult(decoded);
  });
}

void CloudSearcher::onHandleExceptionMsg(int code) {
  Deliver([&](CloudSearcherDelegate& o) { o.onGetExceptionInfo(code); });
}

std::optional<std::string> CloudSearcher::decodeAnswer(const std::string& text) {
  namespace pf = platform::foundation;
  pf::JsonReadOptions options;
  options.allowFragments = false;
  pf::JsonResult read = pf::parseJson(text, options);
  if (!read.ok()) return replaceUnicode(text);
  // Line breaks are replaced in the parsed texts, not in the raw answer, where turning an escape
  // into a bare line feed would make the JSON invalid. The writer escapes the new line feeds
  // again.
  std::string written = pf::toJson(Lines(read.value));
  if (written.empty()) return replaceUnicode(text);
  return written;
}

std::optional<std::string> CloudSearcher::replaceUnicode(const std::string& text) {
  // The text is read as a quoted property-list string whose quotes were
  // all escaped: an escaped quote of the answer ("\\\"") ends it early.
  std::string quoted;
  for (size_t i = 0; i < text.size(); ++i) {
    // A plain quote gets a backslash and decodes back to a quote. A quote that already had one
    // becomes two backslashes and a bare quote: the pair decodes to one backslash, then the bare
    // quote makes the whole result none.
    if (text[i] == '"') quoted += '\\';
    quoted += text[i];
  }
  std::string out;
  // A high surrogate waiting for its low half; 0 means none, which no surrogate can equal.
  uint32_t pendingHigh = 0;
  auto flush = [&] {
    if (pendingHigh) AppendUtf8(out, 0xFFFD);
    pendingHigh = 0;
  };
  // Takes one UTF-16 unit and joins surrogate pairs: D83D then DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. A half without its partner becomes U+FFFD.
  auto unit = [&](uint32_t u) {
    if (pendingHigh) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
        pendingHigh = 0;
        return;
      }
      AppendUtf8(out, 0xFFFD);
      pendingHigh = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) pendingHigh = u;
    else if (u >= 0xDC00 && u <= 0xDFFF) AppendUtf8(out, 0xFFFD);
    else AppendUtf8(out, u);
  };
  size_t i = 0;
  while (i < quoted.size()) {
    char c = quoted[i];
    if (c == '"') return std::nullopt;  // the string ended before the text did
    if (c != '\\') {
      // A waiting high half must be written out before this character to keep the order. Bytes of
      // multi-byte UTF-8 characters are copied one by one, unchanged.
      flush();
      out += c;
      ++i;
      continue;
    }
    // A backslash with nothing after it cannot be decoded.
    if (++i >= quoted.size()) return std::nullopt;
    char e = quoted[i++];
    switch (e) {
      case 'a': unit(7); break;
      case 'b': unit(8); break;
      case 'f': unit(12); break;
      case 'n': unit(10); break;
      case 'r': unit(13); break;
      case 't': unit(9); break;
      case 'v': unit(11); break;
      case 'u':
      case 'U': {
        uint32_t v = 0;
        int n = 0;
        while (n < 4 && i < quoted.size() && Hex(quoted[i]) >= 0) v = v * 16 + static_cast<uint32_t>(Hex(quoted[i++])), ++n;
        unit(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // Octal, at most three digits: "\101" gives 65. The mask keeps the low eight bits, so
          // "\777" (511) gives 255, appended as a code point and not as a raw byte.
          uint32_t v = static_cast<uint32_t>(e - '0');
          for (int n = 0; n < 2 && i < quoted.size() && quoted[i] >= '0' && quoted[i] <= '7'; ++n)
            v = v * 8 + static_cast<uint32_t>(quoted[i++] - '0');
          unit(v & 0xFF);
        } else {
          // Any other escaped character stands for itself. This turns the quotes escaped above
          // back into quotes and a doubled backslash into one.
          flush();
          out += e;
        }
    }
  }
  flush();
  // Runs after decoding, so it catches sequences whose backslashes were doubled in the answer. A
  // singly escaped pair has already become a real carriage return and line feed, and stays so.
  return CrLf(out);
}
