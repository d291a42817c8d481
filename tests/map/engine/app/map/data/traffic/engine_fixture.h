// The data query engine made by name and initialised over the traffic data
// set's folders, with its own style and import folders.
#pragma once

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"

namespace fqtest {

class EngineEnv : public TrafficEnv {
 protected:
  void SetUp() override {
    TrafficEnv::SetUp();
    void* p = nullptr;
    ASSERT_EQ(0u, CreateMapDataEngineInstance(CVString(KESTU_MAPDATA_ENGINE), &p));
    engine_ = static_cast<CKVDEQuery*>(static_cast<IVMapDataengineInterface*>(p));
    ASSERT_EQ(1, engine_->Init(cfg_.cv(), sty_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), imp_.cv(), {512, 512}, 1, -1,
                               -1, -1, -1));
  }
  void TearDown() override {
    while (engine_ && engine_->Release() > 0) {
    }
    TrafficEnv::TearDown();
  }
  TempFolder sty_, imp_;
  CKVDEQuery* engine_ = nullptr;
};

}  // namespace fqtest
