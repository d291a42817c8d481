#include "app/core/services/upload_request.h"

#include "app/core/log_mask.h"
#include "app/core/qw_parser.h"
#include "app/core/server_api.h"
#include "app/core/services/service_tokens.h"
#include "app/core/util/log_helper.h"
#include "app/core/web_service.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

using platform::foundation::FileManager;
using platform::foundation::Value;

namespace FQUploadRequest {

uint64_t fileSize(const std::string& path) { return FileManager::fileSize(path).value_or(0); }

std::shared_ptr<FQHTTPApi> send(const Value& files, FQHTTPApi::FinishCallback finish) {
  const std::string url = ServerAPI::sharedAPI()->getUrlWithUploadFile();
  auto api = FQHTTPApi::create();
  api->setTimeOut(kTimeOutSeconds);
  const std::string time = FQServiceToken::nowMilliseconds();
  Value params = Value::dict({{"time", time}, {"token", FQServiceToken::uploadToken(time)}});
  api->getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
      url, 0, params, files, false, true, std::move(finish));
  return api;
}

std::optional<Value> checkReply(const std::optional<std::string>& reply) {
  return WebService::checkedReply(reply);
}

Value uploadedFiles(const Value& reply) {
  Value data = QWParser::processUploadFile(reply);
  return data.isArray() ? data : Value::array();
}

void logPath(const std::string& path) {
  LogHelper::log_as_fromTag("本次上传文件路径：" + FQLogMask::maskedFilePath(path) + "\r\n", LogHelper::kInfo, "NULL");
}

void logBatch(size_t count, uint64_t totalSize) {
  // The look for a next batch that finds none sends nothing: nothing to tell.
  if (count == 0) return;
  LogHelper::log_as_fromTag("本次上传*****************文件个数:" + std::to_string(count) + " 文件大小" +
                                std::to_string(totalSize) + "************\r\n",
                            LogHelper::kInfo, "NULL");
}

}  // namespace FQUploadRequest
