#include "tools/peer/mapclient_module.h"

#include "platform/foundation/console.h"

namespace fqpeer {

const std::vector<std::string>& MapClientModule::requiredParameters() {
  static const std::vector<std::string> names{"mb", "os", "sv", "net", "cuid", "channel", "pcn", "screen", "dpi"};
  return names;
}

Reply MapClientModule::answer(const Request& request) {
  if (request.path() == "/imap/sdk/tj") {
    if (request.paramOr("qt") != "vmap") return Reply::json(R"({"result":{"error":1,"msg":"qt"}})", 400);
    for (const std::string& name : requiredParameters())
      if (!request.param(name))
        return Reply::json(nlohmann::json{{"result", {{"error", 1}, {"msg", "missing " + name}}}}.dump(), 400);
    // The device's identifier is logged masked.
    std::string logged;
    const std::string& query = request.http.query;
    for (size_t start = 0; start <= query.size();) {
      size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      std::string pair = query.substr(start, end - start);
      const size_t eq = pair.find('=');
      if (formDecode(pair.substr(0, eq)) == "cuid") pair = pair.substr(0, eq) + "=******";
      logged += (logged.empty() ? "" : "&") + pair;
      start = end + 1;
    }
    platform::foundation::Console::log("map client peer: usage report " + logged);
    return Reply::json(R"({"result":{"error":0}})");
  }
  if (request.path() == "/rchksdk.dat") return Reply::json(R"({"result":{"err_no":0}})");
  return Reply::json(R"({"result":{"error":404}})", 404);
}

}  // namespace fqpeer
