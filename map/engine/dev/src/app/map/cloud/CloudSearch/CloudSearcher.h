// The cloud search front end, one for the process: hands the URL of a
// search option to the cloud control and the answer text of message
// 0x20000 (through "KMKNotificationCloudSearchEngine"), read as JSON with
// its texts decoded, to the observer that asked for it (to every observer,
// in the order they were added, for a request made without one). A new
// request cancels the running one, so only the last asker hears an answer.
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"

namespace _kestu_framework {
class CCloudInterface;
}
class KMCloudEngine;

// What the front end needs of a cloud search option: its complete GET URL.
class CloudSearchUrlSource {
 public:
  virtual ~CloudSearchUrlSource() = default;
  // None or the empty text when the option cannot make one.
  virtual std::optional<std::string> getUrlString() const = 0;
};

class CloudSearcherDelegate {
 public:
  virtual ~CloudSearcherDelegate() = default;
  virtual void onGetExceptionInfo(int code) = 0;
  virtual void onCloudSearchResult(const std::optional<std::string>&) {}
  virtual void onCloudSearchDetailResult(const std::optional<std::string>&) {}
};

class CloudSearcher : public std::enable_shared_from_this<CloudSearcher> {
 public:
  static std::shared_ptr<CloudSearcher> getCloudSearchInstance();
  // Releases the one front end (its cloud observer and control go with it).
  static void releaseCloudSearchInstance();
  ~CloudSearcher();

  bool addObserver(std::shared_ptr<CloudSearcherDelegate> observer);
  bool removeObserver(const std::shared_ptr<CloudSearcherDelegate>& observer);
  // The asker, when given, is the one observer that hears the answer.
  bool localSearchWithSearchInfo(const CloudSearchUrlSource* info,
                                 const std::shared_ptr<CloudSearcherDelegate>& asker = nullptr);
  bool nearbySearchWithSearchInfo(const CloudSearchUrlSource* info,
                                  const std::shared_ptr<CloudSearcherDelegate>& asker = nullptr);
  bool boundSearchWithSearchInfo(const CloudSearchUrlSource* info,
                                 const std::shared_ptr<CloudSearcherDelegate>& asker = nullptr);
  bool detailSearchWithSearchInfo(const CloudSearchUrlSource* info,
                                  const std::shared_ptr<CloudSearcherDelegate>& asker = nullptr);
  void cancelCloudSearch();
  int curReqPriority = 0;
  std::weak_ptr<CloudSearcherDelegate> delegate;

  void onEngineMessage(const platform::foundation::Notification& notification);
  int onMsgProc(unsigned int msgId, unsigned int resultType, unsigned int errorType);
  int onAppDataOK(unsigned int resultType, unsigned int errorType);
  void getCloudSearchResult();
  void getCloudSearchDetailResult();
  void onHandleExceptionMsg(int code);
  // Backslash escapes decoded ("\u" and four hexadecimal digits give that
  // character), then each backslash, r, backslash, n becomes a line feed;
  // none when the text does not decode.
  static std::optional<std::string> replaceUnicode(const std::string& text);
  // An answer as the observers get it: a JSON answer is read first and
  // written again with each text's backslash, r, backslash, n as a line
  // feed (its escapes, an escaped quote among them, decoded by the JSON
  // reading); any other text goes through replaceUnicode.
  static std::optional<std::string> decodeAnswer(const std::string& text);

 private:
  CloudSearcher() = default;
  void initCloudSearch();
  void unInitCloudSearch();
  bool Request(const CloudSearchUrlSource* info, bool detail, const std::shared_ptr<CloudSearcherDelegate>& asker);
  void Result(int type, bool detail);
  _kestu_framework::CCloudInterface* Control() const;
  template <class F>
  void Deliver(F f);

  std::vector<std::shared_ptr<CloudSearcherDelegate>> m_observers;
  bool m_hasList = false;
  // The observer whose request the next answer belongs to; with
  // m_anyObserver every observer hears it.
  std::weak_ptr<CloudSearcherDelegate> m_asker;
  bool m_anyObserver = true;
  KMCloudEngine* m_pEngine = nullptr;  // the process's cloud observer, holding the control
};
