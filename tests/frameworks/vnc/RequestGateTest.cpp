#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "TmRequestGate.h"

namespace {

using Block = TmRequestGate::Block;
using Context = TmRequestGate::Context;
using LockCheck = TmRequestGate::LockCheck;
using State = TmRequestGate::State;

constexpr RfbFbUpdateReq kEarlier{0, 0, 0, 10, 10};
constexpr RfbFbUpdateReq kRequest{1, 0, 0, 800, 480};

std::optional<std::tuple<int, int, int, int, int>> fieldsOf(
    const std::optional<RfbFbUpdateReq>& r) {
  if (!r) return std::nullopt;
  return std::tuple(r->ui8_incremental, r->ui16_xPos, r->ui16_yPos, r->ui16_width, r->ui16_height);
}

auto stateOf(const State& s) {
  return std::tuple(s.context, s.lockCheck, s.block, fieldsOf(s.served));
}

// Answers the gate's question about the phone, or fails the test when there should be none.
class Probe {
 public:
  explicit Probe(std::optional<bool> answer) : mAnswer(answer) {}
  std::function<bool()> operator()() {
    return [this] {
      EXPECT_TRUE(mAnswer.has_value()) << "the phone was asked";
      return mAnswer.value_or(false);
    };
  }

 private:
  const std::optional<bool> mAnswer;
};

constexpr std::nullopt_t kNotAsked = std::nullopt;

State at(Context context = Context::kAwaited, LockCheck lockCheck = LockCheck::kPending,
         Block block = Block::kNone, std::optional<RfbFbUpdateReq> served = std::nullopt) {
  return {context, lockCheck, block, served};
}

TEST(RequestGate, HoldsOrServesEachRequestAndCountsItAfterABlock) {
  const struct {
    State from;
    bool contextWanted;
    std::optional<bool> checkGoesOn;
    State to;
    bool held;
    uint32_t counted;
    bool unblocked;
  } cases[] = {
      {at(), true, kNotAsked, at(Context::kHolding), true, 0, false},
      {at(Context::kHolding), true, kNotAsked, at(Context::kHolding), true, 0, false},
      {at(Context::kAwaited, LockCheck::kDone, Block::kNone, kEarlier), true, kNotAsked,
       at(Context::kHolding, LockCheck::kDone), true, 0, false},
      // The head unit no longer lists the context information.
      {at(Context::kHolding), false, false,
       at(Context::kAwaited, LockCheck::kDone, Block::kNone, kRequest), false, 0, false},
      {at(Context::kGiven), true, true,
       at(Context::kGiven, LockCheck::kPending, Block::kNone, kRequest), false, 0, false},
      {at(Context::kGiven, LockCheck::kDone, Block::kNone, kEarlier), true, kNotAsked,
       at(Context::kGiven, LockCheck::kDone, Block::kNone, kRequest), false, 0, false},
      {at(Context::kGiven, LockCheck::kDone, Block::kNotVisible), false, kNotAsked,
       at(Context::kGiven, LockCheck::kDone, Block::kNone, kRequest), false, 1, true},
      {at(Context::kGiven, LockCheck::kDone, Block::kNotAllowed), false, kNotAsked,
       at(Context::kGiven, LockCheck::kDone, Block::kNotAllowedAskedOnce, kRequest), false, 1,
       false},
      {at(Context::kGiven, LockCheck::kDone, Block::kNotAllowedAskedOnce), false, kNotAsked,
       at(Context::kGiven, LockCheck::kDone, Block::kNone, kRequest), false, 2, true},
      {at(Context::kGiven, LockCheck::kDone, Block::kBoth), false, kNotAsked,
       at(Context::kGiven, LockCheck::kDone, Block::kNotAllowedAskedOnce, kRequest), false, 1,
       false},
      // A held request counts too.
      {at(Context::kAwaited, LockCheck::kDone, Block::kNotVisible), true, kNotAsked,
       at(Context::kHolding, LockCheck::kDone), true, 1, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    TmRequestGate gate(c.from);
    Probe phone(c.checkGoesOn);
    const TmRequestGate::Verdict verdict = gate.request(kRequest, c.contextWanted, phone());
    EXPECT_EQ(stateOf(gate.state()), stateOf(c.to));
    EXPECT_EQ(std::tuple(verdict.held, verdict.requestsSinceBlock, verdict.unblocked),
              std::tuple(c.held, c.counted, c.unblocked));
  }
}

TEST(RequestGate, TheContextFreesOnlyAHeldRequest) {
  const struct {
    Context from;
    bool freed;
    Context to;
  } cases[] = {
      {Context::kAwaited, false, Context::kAwaited},
      {Context::kHolding, true, Context::kGiven},
      {Context::kGiven, false, Context::kGiven},
  };
  for (const auto& c : cases) {
    TmRequestGate gate(at(c.from, LockCheck::kDone, Block::kNotVisible, kEarlier));
    EXPECT_EQ(gate.contextApplied(), c.freed) << static_cast<int>(c.from);
    EXPECT_EQ(stateOf(gate.state()),
              stateOf(at(c.to, LockCheck::kDone, Block::kNotVisible, kEarlier)));
  }
}

TEST(RequestGate, EachBlockingStartsTheCountAnew) {
  const struct {
    Block from;
    bool notVisible, notAllowed;
    Block to;
  } cases[] = {
      {Block::kNone, true, false, Block::kNotVisible},
      {Block::kNone, false, true, Block::kNotAllowed},
      {Block::kNone, true, true, Block::kBoth},
      {Block::kNotVisible, false, true, Block::kBoth},
      {Block::kNotAllowedAskedOnce, false, true, Block::kNotAllowed},
      {Block::kNotAllowedAskedOnce, true, false, Block::kBoth},
      {Block::kNotAllowedAskedOnce, false, false, Block::kNotAllowedAskedOnce},  // the layout only
      {Block::kBoth, true, false, Block::kBoth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << c.notVisible << c.notAllowed);
    TmRequestGate gate(at(Context::kGiven, LockCheck::kPending, c.from, kEarlier));
    gate.blocked(c.notVisible, c.notAllowed);
    EXPECT_EQ(stateOf(gate.state()),
              stateOf(at(Context::kGiven, LockCheck::kPending, c.to, kEarlier)));
  }
}

TEST(RequestGate, ThePhoneServesTheLastRequestAgain) {
  RfbFbUpdateReq full = kRequest;
  full.ui8_incremental = 0;
  const struct {
    LockCheck from;
    std::optional<RfbFbUpdateReq> served;
    std::optional<bool> installing;  // none for the end of an installation, else an unlock
    LockCheck to;
    std::optional<RfbFbUpdateReq> again;
  } cases[] = {
      {LockCheck::kPending, kRequest, false, LockCheck::kDone, kRequest},
      {LockCheck::kPending, kRequest, true, LockCheck::kPending, std::nullopt},
      {LockCheck::kPending, std::nullopt, false, LockCheck::kDone, std::nullopt},
      {LockCheck::kDone, kRequest, false, LockCheck::kDone, std::nullopt},
      {LockCheck::kPending, kRequest, std::nullopt, LockCheck::kDone, full},
      {LockCheck::kDone, std::nullopt, std::nullopt, LockCheck::kDone, std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    TmRequestGate gate(at(Context::kGiven, c.from, Block::kNone, c.served));
    const bool asks = c.installing.has_value() && c.from == LockCheck::kPending;
    Probe phone(asks ? c.installing : kNotAsked);
    const auto again = c.installing ? gate.unlocked(phone()) : gate.installingChanged(true);
    EXPECT_EQ(fieldsOf(again), fieldsOf(c.again));
    EXPECT_EQ(stateOf(gate.state()), stateOf(at(Context::kGiven, c.to, Block::kNone, c.served)));
  }
}

TEST(RequestGate, TheSetupWizardServesTheLastRequestInFullAndTheCheckGoesOn) {
  TmRequestGate gate(at(Context::kGiven, LockCheck::kPending, Block::kNone, kRequest));
  const std::optional<RfbFbUpdateReq> again = gate.installingChanged(false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ui8_incremental, 0);
  EXPECT_EQ(gate.state().lockCheck, LockCheck::kPending);
}

}  // namespace
