// The watcher's rule of when a show starts and ends, as sequences of
// events each with the actions it must call for.
#include <gtest/gtest.h>

#include "host/idle/show_rule.h"

#include <vector>

namespace {

using E = ShowRule::Event;
// The actions are bits: one answer may join several with |, as UserActivity during a show does
// with kEnd | kRestart, so a step compares the whole mask and an extra action fails it as a
// missing one does.
constexpr unsigned kNone = ShowRule::kNothing;
constexpr unsigned kStart = ShowRule::kStartShow;
constexpr unsigned kEnd = ShowRule::kEndShow;
constexpr unsigned kRestart = ShowRule::kRestartDelay;
// Holders as the watcher numbers them: any two distinct bits do.
constexpr unsigned kService = 0, kPowerDevil = 1;
// These reuse the numbers 0 and 1 of the inhibit holders, which works because locks and inhibits
// are tracked apart: with LockOn 0 and InhibitOn 0 both held, LockOff 0 still leaves the inhibit
// of 0 holding off the show.
constexpr unsigned kLogind = 0, kGnome = 1;

struct Step {
    E event;
    // Matters for the lock and inhibit events; steps with other events pass 0 as a filler.
    unsigned holder;
    unsigned actions;  // what the rule must answer
};
struct RuleCase {
    const char* name;
    std::vector<Step> steps;
};

// Each case starts from a new rule, neither locked, inhibited nor showing, and its steps build on
// one another, so their order is part of the case. A second Idle in a row calls for nothing, since
// the show already runs.
const RuleCase kCases[] = {
    {"IdleStartsAndActiveEnds", {{E::Idle, 0, kStart}, {E::Idle, 0, kNone}, {E::Active, 0, kEnd}, {E::Active, 0, kNone}}},
    {"ShowEndedByItselfThenActiveEndsNothing", {{E::Idle, 0, kStart}, {E::ShowEnded, 0, kNone}, {E::Active, 0, kNone}, {E::Idle, 0, kStart}}},
    {"AShowThatFailedToStartStartsOnTheNextIdle", {{E::Idle, 0, kStart}, {E::ShowEnded, 0, kNone}, {E::Idle, 0, kStart}}},
    {"InhibitHoldsOffAndItsEndRestartsTheDelay",
     {{E::InhibitOn, kService, kNone}, {E::Idle, 0, kNone}, {E::InhibitOff, kService, kRestart}, {E::Idle, 0, kStart}}},
    {"TheDelayRestartsOnlyWhenTheLastInhibitorLetsGo",
     {{E::InhibitOn, kService, kNone}, {E::InhibitOn, kPowerDevil, kNone}, {E::Idle, 0, kNone},
      {E::InhibitOff, kService, kNone}, {E::Idle, 0, kNone}, {E::InhibitOff, kPowerDevil, kRestart},
      {E::Idle, 0, kStart}}},
    {"AnInhibitorLettingGoTwiceRestartsOnce",
     {{E::InhibitOn, kService, kNone}, {E::InhibitOff, kService, kRestart}, {E::InhibitOff, kService, kNone}}},
    {"AnInhibitDuringTheShowLeavesIt", {{E::Idle, 0, kStart}, {E::InhibitOn, kService, kNone}, {E::Active, 0, kEnd}}},
    {"ALockEndsTheShowAndHoldsOffTheNext",
     {{E::Idle, 0, kStart}, {E::LockOn, kLogind, kEnd}, {E::Active, 0, kNone}, {E::Idle, 0, kNone},
      {E::LockOff, kLogind, kRestart}, {E::Idle, 0, kStart}}},
    {"LockedFirstNoShowUntilUnlockedAndIdleAgain",
     {{E::LockOn, kGnome, kNone}, {E::Idle, 0, kNone}, {E::LockOff, kGnome, kRestart}, {E::Idle, 0, kStart}}},
    {"UnlockedOnlyWhenEveryLockerSaysSo",
     {{E::Idle, 0, kStart}, {E::LockOn, kLogind, kEnd}, {E::LockOn, kGnome, kNone}, {E::LockOff, kGnome, kNone},
      {E::Idle, 0, kNone}, {E::LockOff, kLogind, kRestart}, {E::Idle, 0, kStart}}},
    {"AnUnlockWithoutALockChangesNothing", {{E::LockOff, kLogind, kNone}, {E::Idle, 0, kStart}}},
    {"ALockRepeatedEndsNothingMore", {{E::Idle, 0, kStart}, {E::LockOn, kLogind, kEnd}, {E::LockOn, kLogind, kNone}}},
    {"ALockedAndInhibitedSessionWaitsForBoth",
     {{E::LockOn, kLogind, kNone}, {E::InhibitOn, kService, kNone}, {E::LockOff, kLogind, kRestart},
      {E::Idle, 0, kNone}, {E::InhibitOff, kService, kRestart}, {E::Idle, 0, kStart}}},
    {"UserActivityEndsTheShowAndRestartsTheDelay",
     {{E::Idle, 0, kStart}, {E::UserActivity, 0, kEnd | kRestart}, {E::UserActivity, 0, kRestart},
      {E::Idle, 0, kStart}}},
    {"UserActivityUnderALockEndsNothing",
     {{E::LockOn, kLogind, kNone}, {E::UserActivity, 0, kRestart}, {E::Idle, 0, kNone}, {E::LockOff, kLogind, kRestart}}},
    {"ANewDelayRestartsAndLeavesTheShow",
     {{E::DelayChanged, 0, kRestart}, {E::Idle, 0, kStart}, {E::DelayChanged, 0, kRestart}, {E::Idle, 0, kNone},
      {E::Active, 0, kEnd}}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RuleCase; without it a case's parameter would be printed as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
class ShowRuleSequences : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ShowRuleSequences, EachEventCallsForItsActions) {
    ShowRule rule;
    const RuleCase& c = GetParam();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        // Read before the event goes in, because on() changes it; it is the expected value when a
        // step neither starts nor ends the show. For example, InhibitOn during a show answers
        // kNone and showing stays true, while ShowEnded also answers kNone but must make it false.
        const bool showing = rule.showing();
        EXPECT_EQ(rule.on(s.event, s.holder), s.actions) << c.name << ", step " << i;
        // The rule's own view of the show follows its answers.
        const bool expected = (s.actions & kStart)  ? true
                              : (s.actions & kEnd)  ? false
                              : s.event == E::ShowEnded ? false
                                                        : showing;
        EXPECT_EQ(rule.showing(), expected) << c.name << ", step " << i;
    }
}

// The case's name becomes part of the test's name, so it must be unique in kCases and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, ShowRuleSequences, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuleCase>& item) { return std::string(item.param.name); });

// Holders far from 0 and 1 show that the state doesn't depend on the low numbers used in the
// sequences.
TEST(ShowRuleState, TellsLockAndInhibitByAnyHolder) {
    ShowRule rule;
    rule.on(E::LockOn, 31);
    rule.on(E::InhibitOn, 5);
    EXPECT_TRUE(rule.locked());
    EXPECT_TRUE(rule.inhibited());
    // Neighbouring holders that never locked or inhibited let go here, which must leave both
    // states as they are.
    rule.on(E::LockOff, 30);
    rule.on(E::InhibitOff, 4);
    EXPECT_TRUE(rule.locked()) << "another holder's unlock freed the lock";
    EXPECT_TRUE(rule.inhibited()) << "another holder's release freed the inhibit";
    rule.on(E::LockOff, 31);
    rule.on(E::InhibitOff, 5);
    EXPECT_FALSE(rule.locked());
    EXPECT_FALSE(rule.inhibited());
}

}  // namespace
