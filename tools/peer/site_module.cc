/*
 * Answers GET and HEAD for one picture path with PNG bytes from the "site" fixtures, and
 * everything else with 404.
 */
#include "tools/peer/site_module.h"

#include <regex>

namespace fqpeer {

Reply SiteModule::answer(const Request& request) {
  static const std::regex picture("^/fernquill/file/showImage/fileid/([0-9]{1,9})$");
  std::smatch m;
  const std::string& path = request.path();
  if ((request.method() == "GET" || request.method() == "HEAD") && std::regex_match(path, m, picture)) {
    const std::string id = m[1].str();
    // The pattern's nine digits fit a 32-bit long. Going through a number drops leading zeros, so
    // "007" reads 7.png, and "000" ends in the 404 below.
    if (std::stol(id) >= 1) {
      std::optional<std::string> png = context_.fixtures->bytes("site", std::to_string(std::stol(id)) + ".png");
      if (!png) png = context_.fixtures->bytes("site", "person.png");
      if (png) {
        Reply reply;
        reply.headers.emplace_back("Content-Type", "image/png");
        reply.body = *png;
        return reply;
      }
    }
  }
  return Reply::text("not found", 404);
}

}  // namespace fqpeer
