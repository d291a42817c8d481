/*
 * Keeps one shared log of animation blocks and decides when the completion of each block runs.
 * Opening a block appends a record and marks it open, noteChange adds changed properties to the
 * innermost open record, and closing the block hands its id to schedule or, for a repeating
 * animation, parks it without a timer. Timers, posted tasks and cancellations meet in finish,
 * which acts once per id. Nothing is locked, so calls belong on one thread.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <map>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

namespace platform::ui {

namespace {

// Lives from the close of a block until finish. The timer stays null when the end is posted
// directly and when the animation repeats.
struct Running {
  std::function<void(bool)> completion;
  std::shared_ptr<foundation::Timer> timer;
};

struct State {
  bool enabled = true;
  uint64_t nextId = 1;
  std::vector<AnimationRecord> records;
  std::vector<size_t> open;  // indexes of records of open blocks
  std::map<uint64_t, Running> running;
  // begin/commit
  struct Pending {
    std::string name;
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::easeInOut;
    std::function<void(const std::string&, bool, void*)> didStop;
    std::function<void(const std::string&, void*)> willStart;
    // An index, because a pointer would dangle once a further block makes records reallocate.
    size_t record = 0;
  };
  std::vector<Pending> pending;
  // Key-frame animations by view and key.
  std::map<std::pair<const View*, std::string>, KeyframeAnimation> keyframes;
};

State& st() {
  static State s;
  return s;
}

// The pointer holds only until records grows or is cleared, so keep the id and look it up again.
// Null when no record has it.
AnimationRecord* findRecord(uint64_t id) {
  for (auto& r : st().records)
    if (r.id == id) return &r;
  return nullptr;
}

void finish(uint64_t id, bool finished) {
  auto it = st().running.find(id);
  if (it == st().running.end()) return;
  // Leaves the map before the completion runs, so the completion may start or remove animations,
  // and a second finish for the same id returns early.
  Running run = std::move(it->second);
  st().running.erase(it);
  if (run.timer) run.timer->invalidate();
  if (AnimationRecord* r = findRecord(id)) {
    r->finished = finished;
    r->cancelled = !finished;
  }
  if (run.completion) run.completion(finished);
}

size_t openRecord(double duration, double delay, unsigned options) {
  AnimationRecord r;
  r.id = st().nextId++;
  r.duration = std::max(0.0, duration);
  r.delay = std::max(0.0, delay);
  r.options = options;
  // Bits 16 and 17 carry the curve: (2 << 16) | 8 shifts and masks down to 2, easeOut.
  r.curve = AnimationCurve((options >> 16) & 3);
  r.startedMs = foundation::monotonicMs();
  st().records.push_back(r);
  st().open.push_back(st().records.size() - 1);
  return st().records.size() - 1;
}

void schedule(uint64_t id, double seconds, std::function<void(bool)> completion) {
  Running run;
  run.completion = std::move(completion);
  // Stored before anything is posted, since finish ignores an id that is not in running.
  st().running[id] = std::move(run);
  auto& loop = foundation::RunLoop::main();
  if (seconds <= 0) {
    // Even a zero-length animation ends through the run loop, so its completion comes after the
    // call that closed the block.
    loop.post([id] { finish(id, true); });
  } else {
    st().running[id].timer = loop.performAfterDelay(seconds, [id] { finish(id, true); });
  }
}

}  // namespace

void Animator::animate(double duration, double delay, unsigned options,
                       std::function<void()> animations, std::function<void(bool)> completion) {
  size_t idx = openRecord(duration, delay, options);
  if (animations) animations();
  st().open.pop_back();
  // Fetched only after the block has run: nested blocks push records, which can move the whole
  // vector.
  AnimationRecord& r = st().records[idx];
  // With animations disabled or a zero duration the repeat flag has no effect and the block ends
  // like a plain one.
  if ((options & AnimationOptionRepeat) && st().enabled && r.duration > 0) {
    // Repeats until removed; only removal completes it (not finished).
    Running run;
    run.completion = std::move(completion);
    st().running[r.id] = std::move(run);
    return;
  }
  // Delay 0.1 and duration 0.3 end after 0.4 seconds; with animations disabled the total is 0 and
  // schedule posts the end.
  double total = st().enabled ? r.delay + r.duration : 0;
  schedule(r.id, total, std::move(completion));
}

void Animator::beginAnimations_context(const std::string& name, void* context) {
  State::Pending p;
  p.name = name;
  p.context = context;
  // Opened here so that changes made before the commit land in this record. Its timing is
  // provisional: commitAnimations overwrites it from Pending.
  p.record = openRecord(0.2, 0, 0);
  st().records[p.record].name = name;
  st().pending.push_back(std::move(p));
}

void Animator::setAnimationDuration(double s) {
  if (!st().pending.empty()) st().pending.back().duration = std::max(0.0, s);
}
void Animator::setAnimationDelay(double s) {
  if (!st().pending.empty()) st().pending.back().delay = std::max(0.0, s);
}
void Animator::setAnimationCurve(AnimationCurve c) {
  if (!st().pending.empty()) st().pending.back().curve = c;
}
void Animator::setAnimationRepeatCount(float) {}
void Animator::setAnimationDidStopHandler(
    std::function<void(const std::string&, bool, void*)> fn) {
  if (!st().pending.empty()) st().pending.back().didStop = std::move(fn);
}
void Animator::setAnimationWillStartHandler(std::function<void(const std::string&, void*)> fn) {
  if (!st().pending.empty()) st().pending.back().willStart = std::move(fn);
}

void Animator::commitAnimations() {
  if (st().pending.empty()) return;
  State::Pending p = std::move(st().pending.back());
  st().pending.pop_back();
  // Searched by value, as the block need not be the innermost. If block 0 is committed inside an
  // animate block 1, 0 is erased and 1 stays for animate to pop.
  auto it = std::find(st().open.begin(), st().open.end(), p.record);
  if (it != st().open.end()) st().open.erase(it);
  AnimationRecord& r = st().records[p.record];
  r.duration = p.duration;
  r.delay = p.delay;
  r.curve = p.curve;
  // Rebuilt from the curve so both fields agree: linear, 3, becomes 3 << 16.
  r.options = unsigned(p.curve) << 16;
  if (p.willStart) p.willStart(p.name, p.context);
  std::function<void(bool)> done;
  if (p.didStop) {
    auto fn = p.didStop;
    std::string name = p.name;
    void* ctx = p.context;
    done = [fn, name, ctx](bool finished) { fn(name, finished, ctx); };
  }
  double total = st().enabled ? r.delay + r.duration : 0;
  schedule(r.id, total, std::move(done));
}

void Animator::setAnimationsEnabled(bool on) { st().enabled = on; }
bool Animator::areAnimationsEnabled() { return st().enabled; }

void Animator::performWithoutAnimation(const std::function<void()>& fn) {
  bool was = st().enabled;
  // Hides the enclosing blocks, so inAnimationBlock answers false inside fn; they come back
  // afterwards. Restoring `was` keeps animations off when such calls nest.
  auto open = std::move(st().open);
  st().open.clear();
  st().enabled = false;
  if (fn) fn();
  st().enabled = was;
  st().open = std::move(open);
}

bool Animator::inAnimationBlock() { return !st().open.empty(); }

void Animator::noteChange(const View* v, const char* key) {
  if (st().open.empty() || !st().enabled) return;
  // The innermost block takes the change, and a view and key already listed there are not added
  // again.
  auto& changes = st().records[st().open.back()].changes;
  for (auto& c : changes)
    if (c.first == v && c.second == key) return;
  changes.emplace_back(v, key);
}

void Animator::removeAllAnimations(const View* v) {
  std::vector<uint64_t> hit;
  for (auto& [id, run] : st().running) {
    AnimationRecord* r = findRecord(id);
    if (!r) continue;
    for (auto& c : r->changes)
      if (c.first == v) {
        hit.push_back(id);
        break;
      }
  }
  for (uint64_t id : hit) {
    auto it = st().running.find(id);
    if (it != st().running.end() && it->second.timer) it->second.timer->invalidate();
    // The entry stays in running until this task runs, so runningCount still includes it. The
    // completion gets false after the caller's turn.
    foundation::RunLoop::main().post([id] { finish(id, false); });
  }
}

const std::vector<AnimationRecord>& Animator::records() { return st().records; }
size_t Animator::runningCount() { return st().running.size(); }
void Animator::addKeyframeAnimation(const View* v, const std::string& key, KeyframeAnimation animation) {
  st().keyframes[{v, key}] = std::move(animation);
}

// The pointer stays valid until clearRecords; adding again under the same view and key changes the
// value it points to.
const KeyframeAnimation* Animator::keyframeAnimation(const View* v, const std::string& key) {
  auto it = st().keyframes.find({v, key});
  return it == st().keyframes.end() ? nullptr : &it->second;
}

// Drops pending completions without calling them. nextId is not reset, so a finish already posted
// for an old id cannot hit a newer animation.
void Animator::clearRecords() {
  st().keyframes.clear();
  st().records.clear();
  st().open.clear();
  st().pending.clear();
  for (auto& [id, run] : st().running)
    if (run.timer) run.timer->invalidate();
  st().running.clear();
}

}  // namespace platform::ui
