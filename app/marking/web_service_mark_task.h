// The marking calls on the marking host ("/mark/app/..."), their reply check
// and the state numbers their delegates hear. Each call sends one new
// FQHTTPApi request with the caller's parameters plus the default ones
// (app_id, version_code, wendrel_uid; for a POST also in the URL's query)
// and tells the delegate once.
//
// Results handed as "the result object" are the reply's "result" dictionary,
// a platform::foundation::Value in the std::any.
//
// Main thread: calls start there and their replies arrive on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/managers.h"
#include "platform/foundation/value.h"

enum MarkManageState : int32_t {
  MarkManageStateSuccess = 0,   // list, detail, rank list
  MarkManageStateFailure = 1,   // every failure; a refused page or submit carries its result object
  MarkManageStatePage = 2,      // one CMarkPage
  MarkManageStateUploaded = 3,  // answer files uploaded
  MarkManageStateSubmitted = 4,
  MarkManageStateEntered = 6,   // whatever "valid" says
  MarkManageStateReturned = 7,
  MarkManageStateReturnRefused = 8,
};

namespace WebService_MarkTask {

using Process = std::function<void(platform::foundation::Value& reply)>;

// GET "/mark/app/getList" ("offset", "limit"); 0 with the CMarkTask list.
void callServiceWithMarkTaskListWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                     const platform::foundation::Value& data);
// GET "/mark/app/View" ("mark_id"); 0 with one CMarkTask built from "result".
void callServiceWithMarkTaskDetailWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                       const platform::foundation::Value& data);
// GET "/mark/app/RankList" ("mark_id"); completeGetTaskRankListWithState 0
// with the CMarkTaskRank list (a failure comes as completeMark... 1).
void callServiceWithMarkTaskRankListWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                         const platform::foundation::Value& data);
// GET "/mark/app/getPage" ("debug", "mark_id"); valid: 2 with the CMarkPage,
// else 1 with the result object.
void callServiceWithMarkDoPageWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                   const platform::foundation::Value& data);
// POST "/mark/app/submit" ("mark_id", "page_id", "answer"); valid: 4, else 1,
// both with the result object.
void callServiceWithMarkSubmitWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                   const platform::foundation::Value& data);
// POST "/mark/app/enter" ("debug", "mark_id", "wendrel_uid"); 6 with the
// result object.
void callServiceWithMarkEnterWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                  const platform::foundation::Value& data);
// POST "/mark/app/return" ("mark_id", "page_id"); "valid" a number not 0: 7,
// else 8, both with the result object.
void callServiceWithMarkReturnPageDelegate_andData(MarkManageDelegatePtr delegate,
                                                   const platform::foundation::Value& data);
// Hands the file items to the upload service; the delegate hears 3 with the
// dictionary file name -> URL.
void callServiceWithMarkUploadFileWithDelegate_andData(MarkManageDelegatePtr delegate,
                                                       const platform::foundation::Value& files);

// The marking reply check, under the web service's own lock: an absent or
// empty reply, one that is not a JSON object or array, or one with an error
// message (QWParser::errMsg) gives completeMark... 1 with no data; otherwise
// process runs with the parsed reply, in which every JSON null value reads
// as an empty text (texts are never altered). A null delegate hears nothing.
void processMarkError_andDelegate_andProcess(const std::optional<std::string>& reply,
                                             const MarkManageDelegatePtr& delegate, const Process& process);

// The checked reply, or nothing where the check above fails.
std::optional<platform::foundation::Value> checkedMarkReply(const std::optional<std::string>& reply);

}  // namespace WebService_MarkTask
