// The modules of every service the peer stands for. A service's module is
// added here with one line.
#include "tools/peer/account_module.h"
#include "tools/peer/account_pages_module.h"
#include "tools/peer/mapdata_module.h"
#include "tools/peer/mapclient_module.h"
#include "tools/peer/maptiles_module.h"
#include "tools/peer/mark_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/service_module.h"
#include "tools/peer/site_module.h"
#include "tools/peer/push_module.h"
#include "tools/peer/search_module.h"
#include "tools/peer/stats_module.h"
#include "tools/peer/social_module.h"

namespace fqpeer {

// The order of the add calls matters: Peer::start attaches the modules in this order, and where
// two of them name the same host key the one added later takes it over.
void addStandardModules(Peer& peer) {
  auto accounts = std::make_shared<AccountModule>();
  auto service = std::make_shared<ServiceModule>();
  service->useAccounts(accounts);
  peer.add(service);
  auto mark = std::make_shared<MarkModule>();
  // MarkModule holds the service only through a weak pointer, so it cannot keep it alive itself;
  // the shared pointer given to peer.add above stays with the peer after this function's own has
  // gone.
  mark->useService(service);
  peer.add(mark);
  peer.add(std::make_shared<AppStoreModule>());
  auto pages = std::make_shared<AccountPagesModule>();
  pages->useAccounts(accounts);
  peer.add(accounts);
  peer.add(pages);
  peer.add(std::make_shared<PushModule>());
  peer.add(std::make_shared<StatsModule>());
  peer.add(std::make_shared<SocialModule>());
  peer.add(std::make_shared<MapDataModule>());
  peer.add(std::make_shared<MapTilesModule>());
  peer.add(std::make_shared<MapClientModule>());
  peer.add(std::make_shared<SearchModule>());
  peer.add(std::make_shared<SiteModule>());
}

}  // namespace fqpeer
