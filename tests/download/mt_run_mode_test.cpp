// The ranged downloader's run mode: which transition each phase allows, and the one fresh start
// a run may take after its server changed the entity.
#include "download/mt_run_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Phase = MTRunMode::Phase;
using Request = bool (MTRunMode::*)();

struct Transition {
  const char* name;
  Request request;
};

const Transition kTransitions[] = {
    {"ProbeFailed", &MTRunMode::ProbeFailed},     {"OneStream", &MTRunMode::OneStream},
    {"RefuseRanges", &MTRunMode::RefuseRanges},   {"FetchWhole", &MTRunMode::FetchWhole},
    {"EntityChanged", &MTRunMode::EntityChanged}, {"StartAfresh", &MTRunMode::StartAfresh},
};

// Every phase, the requests that lead there from kRanges, and what the phase says of the run.
struct PhaseCase {
  Phase phase;
  const char* name;
  std::vector<Request> path;
  bool rangesAbandoned;
  bool wholeStream;
};

const PhaseCase kPhases[] = {
    {Phase::kRanges, "kRanges", {}, false, false},
    {Phase::kProbeFailed, "kProbeFailed", {&MTRunMode::ProbeFailed}, false, false},
    {Phase::kOneStream, "kOneStream", {&MTRunMode::OneStream}, false, true},
    {Phase::kRangesRefused, "kRangesRefused", {&MTRunMode::RefuseRanges}, true, false},
    {Phase::kWholeFetch,
     "kWholeFetch",
     {&MTRunMode::RefuseRanges, &MTRunMode::FetchWhole},
     true,
     true},
    {Phase::kEntityChanged, "kEntityChanged", {&MTRunMode::EntityChanged}, true, false},
};

// The allowed moves; every other request leaves the phase as it is and answers false.
struct Move {
  Phase from;
  Request request;
  Phase to;
};

const Move kMoves[] = {
    {Phase::kRanges, &MTRunMode::ProbeFailed, Phase::kProbeFailed},
    {Phase::kRanges, &MTRunMode::OneStream, Phase::kOneStream},
    {Phase::kRanges, &MTRunMode::RefuseRanges, Phase::kRangesRefused},
    {Phase::kRanges, &MTRunMode::EntityChanged, Phase::kEntityChanged},
    {Phase::kRangesRefused, &MTRunMode::FetchWhole, Phase::kWholeFetch},
    {Phase::kEntityChanged, &MTRunMode::StartAfresh, Phase::kRanges},
};

const Move* Allowed(Phase from, Request request) {
  for (const Move& move : kMoves) {
    if (move.from == from && move.request == request)
      return &move;
  }
  return nullptr;
}

// A run in `phase.phase`; with `afresh`, one that has already started afresh once.
void Reach(MTRunMode& mode, const PhaseCase& phase, bool afresh) {
  mode.Begin();
  if (afresh) {
    ASSERT_TRUE(mode.EntityChanged());
    ASSERT_TRUE(mode.StartAfresh());
  }
  for (Request request : phase.path)
    ASSERT_TRUE((mode.*request)());
  ASSERT_EQ(mode.Get(), phase.phase);
}

// The same table holds before and after the fresh start, except that a second one is refused.
TEST(MTRunMode, EachPhaseAllowsOnlyItsTransitions) {
  for (bool afresh : {false, true}) {
    for (const PhaseCase& phase : kPhases) {
      for (const Transition& transition : kTransitions) {
        SCOPED_TRACE(std::string(afresh ? "after starting afresh, " : "") + phase.name + " + " +
                     transition.name);
        MTRunMode mode;
        Reach(mode, phase, afresh);
        const Move* move = Allowed(phase.phase, transition.request);
        if (afresh && transition.request == &MTRunMode::StartAfresh)
          move = nullptr;

        EXPECT_EQ((mode.*transition.request)(), move != nullptr);
        EXPECT_EQ(mode.Get(), move ? move->to : phase.phase);
      }
    }
  }
}

TEST(MTRunMode, EachPhaseTellsWhetherTheRangesAreAbandonedOrOneStreamFetches) {
  for (const PhaseCase& phase : kPhases) {
    SCOPED_TRACE(phase.name);
    MTRunMode mode;
    Reach(mode, phase, false);
    EXPECT_EQ(mode.RangesAbandoned(), phase.rangesAbandoned);
    EXPECT_EQ(mode.WholeStream(), phase.wholeStream);
  }
}

// A second changed entity in the same run ends it; the next run may start afresh again.
TEST(MTRunMode, StartsAfreshOnlyOncePerRun) {
  MTRunMode mode;
  mode.Begin();
  EXPECT_FALSE(mode.StartAfresh());
  ASSERT_TRUE(mode.EntityChanged());
  EXPECT_TRUE(mode.StartAfresh());
  EXPECT_EQ(mode.Get(), Phase::kRanges);
  EXPECT_FALSE(mode.StartAfresh());

  ASSERT_TRUE(mode.EntityChanged());
  EXPECT_FALSE(mode.StartAfresh());
  EXPECT_EQ(mode.Get(), Phase::kEntityChanged);

  mode.Begin();
  EXPECT_EQ(mode.Get(), Phase::kRanges);
  ASSERT_TRUE(mode.EntityChanged());
  EXPECT_TRUE(mode.StartAfresh());
}

}  // namespace
