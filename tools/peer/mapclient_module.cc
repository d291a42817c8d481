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
    const std::string& target = request.http.target;
    const size_t query = target.find('?');
    platform::foundation::Console::log("map client peer: usage report " +
                                       (query == std::string::npos ? std::string() : target.substr(query + 1)));
    return Reply::json(R"({"result":{"error":0}})");
  }
  if (request.path() == "/rchksdk.dat") return Reply::json(R"({"result":{"err_no":0}})");
  return Reply::json(R"({"result":{"error":404}})", 404);
}

}  // namespace fqpeer
