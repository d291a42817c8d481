/*
 * Registers factories under component names, creates objects through the registry, and checks the
 * returned codes, the out pointer and the reference counts. The test component adds to one global
 * counter in its destructor, so a test zeroes that counter before the part it measures and
 * compares it after the releases. Each test begins with Init, since registrations left by an
 * earlier test would make its own fail as duplicates.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"

using namespace _kestu_vi;
using _kestu_framework::IVInterface;

namespace {

// Atomic because ConcurrentCreation destroys objects on four threads at once.
std::atomic<int> g_destroyed{0};

class CTestStyle : public IVInterface {
 public:
  ~CTestStyle() override { ++g_destroyed; }
  unsigned int QueryInterface(const CVString& name, void** out) override {
    // A wrong name or a null out returns before AddRef, so a failed query changes neither the
    // count nor the caller's pointer.
    if (name != CVString("kestu_map_style_engine") || !out) return VI_E_NOINTERFACE;
    AddRef();
    *out = this;
    return VI_S_OK;
  }
  int AddRef() override { return _kestu_framework::VComAddRef(m_ref); }
  int Release() override { return _kestu_framework::VComRelease(this, m_ref); }

 private:
  _kestu_framework::CVComRefCount m_ref;
};

unsigned int CreateStyleInstance(const CVString& iid, void** out) {
  return _kestu_framework::VComCreate<CTestStyle>(iid, "kestu_map_style_engine", out);
}

// Offered only under a name already taken; a create returning 0x1234 would show that it had
// replaced the first factory.
unsigned int OtherFactory(const CVString&, void**) { return 0x1234; }

// A factory that creates another component while the registry lock is held.
unsigned int NestedFactory(const CVString& iid, void** out) {
  // Ignores iid, so asking for "any" still yields the style object. The lock must let its own
  // thread enter again, or this call would deadlock.
  return CVComRegistry::CreateInstance(CVString("kestu_map_style_0"), CVString("kestu_map_style_engine"), out);
}

}  // namespace

TEST(CVComRegistry, RegisterAndCreate) {
  // A non-null marker, never dereferenced, that reveals whether a failed create writes to out.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CVComRegistry::Init(), 0u);
  EXPECT_EQ(CVComRegistry::RegisterComponent(CVString("kestu_map_style_0"), CreateStyleInstance), 0u);
  EXPECT_EQ(CVComRegistry::RegisterComponent(CVString("kestu_map_style_0"), OtherFactory), VI_E_UNEXPECTED);
  EXPECT_EQ(CVComRegistry::CreateInstance(CVString("kestu_map_style_0"), CVString("kestu_map_sysconfig_engine"), &out),
            VI_E_NOINTERFACE);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(CVComRegistry::CreateInstance(CVString("kestu_map_nothing_0"), CVString("x"), &out), VI_E_UNEXPECTED);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));

  g_destroyed = 0;
  // The new object carries one reference owned by the caller, hence 2 after AddRef, then 1, then 0
  // with destruction.
  ASSERT_EQ(CVComRegistry::CreateInstance(CVString("kestu_map_style_0"), CVString("kestu_map_style_engine"), &out), 0u);
  auto* c = static_cast<IVInterface*>(out);
  EXPECT_EQ(c->AddRef(), 2);
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);

  EXPECT_EQ(CVComRegistry::RegisterComponent(CVString("kestu_map_nested_0"), NestedFactory), 0u);
  ASSERT_EQ(CVComRegistry::CreateInstance(CVString("kestu_map_nested_0"), CVString("any"), &out), 0u);
  static_cast<IVInterface*>(out)->Release();
  EXPECT_EQ(g_destroyed, 2);

  // Init empties the registry.
  EXPECT_EQ(CVComRegistry::Init(), 0u);
  EXPECT_EQ(CVComRegistry::CreateInstance(CVString("kestu_map_style_0"), CVString("kestu_map_style_engine"), &out),
            VI_E_UNEXPECTED);
}

// References taken and dropped on several threads at once.
TEST(CVComRegistry, ReferenceCountsAcrossThreads) {
  CVComRegistry::Init();
  CVComRegistry::RegisterComponent(CVString("kestu_map_style_0"), CreateStyleInstance);
  void* out = nullptr;
  ASSERT_EQ(CVComRegistry::CreateInstance(CVString("kestu_map_style_0"), CVString("kestu_map_style_engine"), &out), 0u);
  auto* c = static_cast<IVInterface*>(out);
  g_destroyed = 0;
  std::vector<std::thread> threads;
  // The creation reference is held throughout, so the count moves between 1 and 9 and must end at
  // 1; a lost update would show in the checks after the joins.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([c] {
      for (int i = 0; i < 20000; ++i) {
        c->AddRef();
        c->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(c->AddRef(), 2);
  c->Release();
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(CVComRegistry, ConcurrentCreation) {
  CVComRegistry::Init();
  CVComRegistry::RegisterComponent(CVString("kestu_map_style_0"), CreateStyleInstance);
  g_destroyed = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        void* out = nullptr;
        // A failed create is not reported here but leaves the total below 4 * 200 = 800.
        if (CVComRegistry::CreateInstance(CVString("kestu_map_style_0"), CVString("kestu_map_style_engine"), &out) == 0)
          static_cast<IVInterface*>(out)->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_destroyed, 800);
}
