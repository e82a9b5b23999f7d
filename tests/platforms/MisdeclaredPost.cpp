// Posts that a proxy's declaration forbids. Built without MISDECLARED_POST it compiles; with each
// case it must fail, on the check that names the mistake.

#include <memory>

#include "Task.h"

namespace {

// Two unrelated types, so that a unique_ptr to one cannot convert to a unique_ptr to the other.
struct Chunk {};
struct Request {};

constexpr int kChunk = 1;
// No Carries names this event, so a proxy that declares its events one by one lets it be posted
// only without data.
constexpr int kBare = 2;

class Target {};

template <class... Declarations>
class Proxy : public CallbackProxy<Target, Declarations...> {
  void deliver(Target& /*owner*/, int /*evt*/, void* /*data*/) override {}
};

using Typed = Proxy<Carries<kChunk, Chunk>>;
using Untyped = Proxy<>;
using EveryEvent = Proxy<EveryEventCarries<Chunk>>;

}  // namespace

// The first five posts are the permitted forms and are compiled in every build. Without the macro
// the preprocessor takes its name as 0, so no case is chosen.
void postAll(Task& task, int evt) {
  const ProxyPtr<Typed> typed;
  const ProxyPtr<Untyped> untyped;
  const ProxyPtr<EveryEvent> everyEvent;
  task.postMsg<kChunk>(typed, std::make_unique<Chunk>());
  task.postMsg<kBare>(typed);
  // An event known only at run time cannot be matched with a Carries, so this form is left to
  // proxies whose declaration is the same for all events.
  task.postMsg(untyped, evt, nullptr);
  task.postMsg(everyEvent, evt, std::make_unique<Chunk>());
  task.postMsg<kBare>(everyEvent);
#if MISDECLARED_POST == 1
  task.postMsg<kChunk>(typed, std::make_unique<Request>());
#elif MISDECLARED_POST == 2
  task.postMsg<kBare>(typed, std::make_unique<Chunk>());
#elif MISDECLARED_POST == 3
  task.postMsg<kChunk>(typed);
#elif MISDECLARED_POST == 4
  // Refused although kBare takes no data: as an ordinary argument its value is out of the check's
  // reach.
  task.postMsg(typed, kBare, nullptr);
#elif MISDECLARED_POST == 5
  task.postMsg(typed, evt, std::make_unique<Chunk>());
#elif MISDECLARED_POST == 6
  task.postMsg<kChunk>(untyped, std::make_unique<Chunk>());
#elif MISDECLARED_POST == 7
  task.postMsg<kChunk>(everyEvent, std::make_unique<Request>());
#elif MISDECLARED_POST == 8
  // Two types for one event contradict each other, so naming the proxy must fail without any post.
  const ProxyPtr<Proxy<Carries<kChunk, Chunk>, Carries<kChunk, Request>>> twice;
#elif MISDECLARED_POST == 9
  const ProxyPtr<Proxy<EveryEventCarries<Chunk>, Carries<kBare, Request>>> beside;
#endif
}
