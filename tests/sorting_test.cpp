/*
 * Checks the list sort on two levels. The first tests call ReportSorter on an in-memory list whose
 * counters show how often it was read, written and given events, and they fix the resulting row
 * order, the refusals and the treatment of equal keys. The fixture tests drive a real engine
 * through header clicks, double clicks and commands while fake ports record the effects. The sort
 * handles pending events as it runs, so some tests count those events or act from inside them. The
 * engine's table starts with its rows in ascending number order, and the expected orders there are
 * derived from that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/datetime.h"
#include "core/texts.h"
#include "engine/engine.h"
#include "engine/list_interactions.h"
#include "sorting/report_sorter.h"
#include "support/fakes.h"

namespace pelkora {
namespace {

// A report list held in memory that counts what the sort does to it.
class VectorList : public ReportList {
 public:
  // A negative column count means the width of the first row. An explicit count lets a list
  // without rows still have columns, so that column 0 is a valid key there. The body reads rows_
  // because the parameter has been moved from by then.
  explicit VectorList(std::vector<std::vector<Text>> rows, int columns = -1)
      : rows_(std::move(rows)) {
    columns_ = columns >= 0 ? columns : (rows_.empty() ? 0 : static_cast<int>(rows_[0].size()));
  }
  bool reportView = true;
  // Nothing resets these counts, so each case that checks them builds a new list.
  int reads = 0, writes = 0, pending = 0, started = 0, finished = 0;

  bool IsReportView() const override { return reportView; }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  int ColumnCount() const override { return columns_; }
  Text GetCell(int row, int column) const override {
    // The interface makes reading const, so the counter is raised through a cast. That is defined
    // behaviour only as long as the VectorList object itself is not declared const.
    ++const_cast<VectorList*>(this)->reads;
    // at() throws on an index outside the table, so a sort that oversteps a row or column fails
    // its test.
    return rows_.at(row).at(column);
  }
  void SetCell(int row, int column, const Text& text) override {
    ++writes;
    rows_.at(row).at(column) = text;
  }
  void ProcessPendingEvents() override { ++pending; }
  void SortStarted() override { ++started; }
  void SortFinished() override { ++finished; }

  const std::vector<std::vector<Text>>& Rows() const { return rows_; }

 private:
  std::vector<std::vector<Text>> rows_;
  int columns_ = 0;
};

// The leading zero makes text order agree with number order: "02" comes before "10", while "2"
// would come after it.
Text TwoDigits(int n) { return JoinTexts(n < 10 ? "0" : "", NumberToText(n)); }

// 28 rows in a scrambled order: number, an address and a time naming it.
std::vector<std::vector<Text>> ScrambledPieces() {
  std::vector<std::vector<Text>> rows;
  for (int r = 0; r < SlotCount; ++r) {
    // 11 and 28 share no factor, so each number from 01 to 28 turns up exactly once. Rows 0 to 3
    // get 01, 12, 23 and 06.
    const Text number = TwoDigits((r * 11) % SlotCount + 1);
    rows.push_back({number, JoinTexts("http://a/", number), JoinTexts("t", number)});
  }
  return rows;
}

TEST(ReportSorter, MovesWholeRowsIntoOrderAndWritesEveryCell) {
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    VectorList list(ScrambledPieces());
    EXPECT_EQ(ReportSorter(list, 0, ascending), texts::SortDone);
    for (int i = 0; i < SlotCount; ++i) {
      const Text number = TwoDigits(ascending ? i + 1 : SlotCount - i);
      // All three cells derive from the same number, so moving only the key column would fail
      // here.
      EXPECT_EQ(list.Rows()[i], (std::vector<Text>{number, JoinTexts("http://a/", number),
                                                   JoinTexts("t", number)}));
    }
    // Events are handled 28 times copying, 28 collecting, once per each of the
    // 378 comparisons and 27 passes, and 28 times writing back.
    EXPECT_EQ(list.pending, 489);
    // Each row is written back whole, 28 * 3 = 84 cells, whether or not its text changed.
    EXPECT_EQ(list.writes, SlotCount * 3);
    EXPECT_EQ(list.started, 1);
    EXPECT_EQ(list.finished, 1);
  }
}

TEST(ReportSorter, OneRowIsWrittenBackAndNoRowsAreLeftAlone) {
  VectorList one(std::vector<std::vector<Text>>{{"x", "y"}});
  EXPECT_EQ(ReportSorter(one, 1), texts::SortDone);
  EXPECT_EQ(one.Rows(), (std::vector<std::vector<Text>>{{"x", "y"}}));
  EXPECT_EQ(one.writes, 2);
  // One event each for copying, collecting and writing back; a single row needs no comparison and
  // no pass.
  EXPECT_EQ(one.pending, 3);

  VectorList none({}, 3);
  EXPECT_EQ(ReportSorter(none, 0), texts::SortDone);
  // An empty list reports success like a finished sort, but the sort returns before SortStarted is
  // called.
  EXPECT_EQ(none.reads + none.writes + none.pending + none.started, 0);
}

TEST(ReportSorter, RefusesBadArgumentsWithoutTouchingTheList) {
  // Cases with two bad arguments fix the order of the checks: view, then column, then sort type.
  // Column 3 is one past the last column; with type 5 it is reported as a bad column, and outside
  // report view the view is reported instead.
  struct Case {
    bool reportView;
    int column, sortType;
    const char* expected;
  } cases[] = {
      {true, -1, SortAsText, texts::SortBadColumn},
      {true, 3, SortAsText, texts::SortBadColumn},
      {false, 3, SortAsText, texts::SortNotReport},
      {false, 0, SortAsText, texts::SortNotReport},
      {true, 3, 5, texts::SortBadColumn},
      {true, 0, 5, texts::SortBadType},
      {true, 0, 7, texts::SortBadType},
      {true, 0, 0, texts::SortBadType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.reportView << " " << c.column << " " << c.sortType);
    VectorList list(ScrambledPieces());
    list.reportView = c.reportView;
    EXPECT_EQ(ReportSorter(list, c.column, true, false, c.sortType), c.expected);
    EXPECT_EQ(list.Rows(), ScrambledPieces());
    // Even the start and finish notices stay at zero. Rows() bypasses GetCell, so looking at the
    // result does not raise the read count.
    EXPECT_EQ(list.reads + list.writes + list.pending + list.started + list.finished, 0);
  }
}

// The pre-sort row that ends up in each row, for one key column.
std::vector<int> SortedRowOrder(const std::vector<Text>& keys, bool ascending, bool caseSensitive,
                                int sortType) {
  std::vector<std::vector<Text>> rows;
  // Column 1 carries the original row index through the sort, which tells rows with equal keys
  // apart.
  for (size_t r = 0; r < keys.size(); ++r) rows.push_back({keys[r], NumberToText(r)});
  VectorList list(rows);
  EXPECT_EQ(ReportSorter(list, 0, ascending, caseSensitive, sortType), texts::SortDone);
  std::vector<int> order;
  for (const auto& row : list.Rows()) {
    order.push_back(TextToInt32(row[1]));
    EXPECT_EQ(row[0], keys[order.back()]);  // keys keep their own texts
  }
  return order;
}

TEST(ReportSorter, OrdersKeysByTypeWithEqualKeysReversed) {
  // Before day zero the fraction still counts forward from midnight, so the later time has the
  // smaller raw value: -1.5 < -1.25. Ordering by raw values would swap these two.
  const Text early = DateTimeToText(-1.25);  // 06:00 on 1899-12-29
  const Text late = DateTimeToText(-1.5);    // 12:00 the same day
  ASSERT_EQ(TextToDateTime(early), -1.25);
  ASSERT_EQ(TextToDateTime(late), -1.5);
  // Expected lists name the original rows from top to bottom. Equal keys come out in reverse of
  // their original order in both directions: b, a, b, a gives 3, 1, 2, 0 ascending and 2, 0, 3, 1
  // descending. Numbers 1e-8 apart count as equal, so 1 and 1.00000001 give 1, 0 either way, while
  // 1e-6 is enough to order them. As text, "10" comes before "9" because the first characters
  // decide.
  struct Case {
    std::vector<Text> keys;
    bool ascending, caseSensitive;
    int sortType;
    std::vector<int> expected;
  } cases[] = {
      {{"b", "a", "b", "a"}, true, false, SortAsText, {3, 1, 2, 0}},
      {{"b", "a", "b", "a"}, false, false, SortAsText, {2, 0, 3, 1}},
      {{"B", "a"}, true, false, SortAsText, {1, 0}},
      {{"B", "a"}, true, true, SortAsText, {0, 1}},
      {{"b", "A"}, true, false, SortAsText, {1, 0}},
      {{"ab", "AB", "Ab"}, true, false, SortAsText, {2, 1, 0}},
      {{"10", "9.5", "9"}, true, false, SortAsNumber, {2, 1, 0}},
      {{"10", "9.5", "9"}, false, false, SortAsNumber, {0, 1, 2}},
      {{"10", "9.5", "9"}, true, false, SortAsNumberCode3, {2, 1, 0}},
      {{"10", "9.5", "9"}, true, false, SortAsNumberCode4, {2, 1, 0}},
      {{"10", "9.5", "9"}, true, false, SortAsText, {0, 2, 1}},
      {{"1", "1.00000001"}, true, false, SortAsNumber, {1, 0}},
      {{"1", "1.00000001"}, false, false, SortAsNumber, {1, 0}},
      {{"1", "1.000001"}, true, false, SortAsNumber, {0, 1}},
      {{NoRecordText, "-1", ""}, true, false, SortAsNumber, {1, 2, 0}},
      {{early, late}, true, false, SortAsDateTime, {0, 1}},
      {{early, late}, false, false, SortAsDateTime, {1, 0}},
      {{early, late}, true, false, SortAsText, {1, 0}},
      {{DateTimeToText(38760.5), NoRecordText, DateTimeToText(0.25)},
       true,
       false,
       SortAsDateTime,
       {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys[0] << " " << c.keys[1] << " asc=" << c.ascending
                                      << " cs=" << c.caseSensitive << " type=" << c.sortType);
    EXPECT_EQ(SortedRowOrder(c.keys, c.ascending, c.caseSensitive, c.sortType), c.expected);
  }
}

// The linear value grows with time: -1.25 is day -1 plus a quarter day, -0.75, and -0.5 is day 0
// plus half a day, 0.5. A value beyond a limit gets the same key as the limit itself.
TEST(ReportSorter, DateKeysGrowWithTimeAndAreClampedToTheValidRange) {
  EXPECT_EQ(LinearDate(ClampDate(-1.25)), -0.75);
  EXPECT_EQ(LinearDate(ClampDate(-1.5)), -0.5);
  EXPECT_EQ(LinearDate(ClampDate(-0.5)), 0.5);
  EXPECT_EQ(LinearDate(ClampDate(-700000.5)), LinearDate(ClampDate(-657434.0)));
  EXPECT_EQ(LinearDate(ClampDate(3e6)), LinearDate(ClampDate(2958465.0)));
}

// A real engine with fake ports, in the state that window creation leaves.
class ListFixture : public ::testing::Test {
 protected:
  // One FakeWindow fills both window ports, so output and pending events meet in one object.
  // Members are initialised in declaration order, and interactions is obtained from the engine, so
  // it has to stay declared after it.
  ListFixture()
      : window(std::make_shared<testing::FakeWindow>()),
        engine(std::make_shared<Engine>(Engine::Ports{
            window, window, std::make_shared<testing::FakeClock>(),
            testing::FakeHttpFactory([](const Text&) { return Text(); }), EventBaseAddress})),
        interactions(engine->Interactions()) {
    // Header clicks are refused while SortAllowed is false. A true direction flag means that the
    // next click on that column sorts ascending.
    engine->Sort().SortAllowed = true;
    engine->Sort().SortDirections = {true, true, true};
  }

  std::vector<Text> Column(int column) const {
    std::vector<Text> texts;
    for (int r = 0; r < SlotCount; ++r) texts.push_back(engine->Table().GetCell(r, column));
    return texts;
  }
  static std::vector<Text> Numbers(bool ascending) {
    std::vector<Text> numbers;
    for (int i = 0; i < SlotCount; ++i)
      numbers.push_back(TwoDigits(ascending ? i + 1 : SlotCount - i));
    return numbers;
  }

  std::shared_ptr<testing::FakeWindow> window;
  std::shared_ptr<Engine> engine;
  ListInteractions& interactions;
};

TEST_F(ListFixture, AddressSortPutsAddressesFirstAndReversesTheRest) {
  // Rows count from 0 and numbers from 1, so row 20 holds number 21 and row 3 holds 04.
  engine->Table().SetCell(20, AddressColumn, "http://b/21");
  engine->Table().SetCell(3, AddressColumn, "http://a/04");
  ReportList& list = engine->List();
  EXPECT_EQ(ReportSorter(list, AddressColumn), texts::SortDone);
  std::vector<Text> numbers = {"04", "21"};
  // The other 26 rows all have NoRecordText as their key; being equal, they come out reversed,
  // from 28 down to 01.
  for (int n = SlotCount; n >= 1; --n) {
    if (n != 4 && n != 21) numbers.push_back(TwoDigits(n));
  }
  EXPECT_EQ(Column(NumberColumn), numbers);
  EXPECT_EQ(engine->Table().GetCell(0, AddressColumn), "http://a/04");
  EXPECT_EQ(engine->Table().GetCell(2, AddressColumn), NoRecordText);
}

TEST_F(ListFixture, HeaderClicksAlternateEachColumnsDirection) {
  // Times whose text order differs from their time order ("9时" after "10时").
  for (int r = 0; r < SlotCount; ++r) {
    // 5 and 28 share no factor, so the rows get 28 different hours, 0 to 27 after the start,
    // running into the next day.
    engine->Table().SetCell(r, TimeColumn, DateTimeToText(38760.0 + ((r * 5) % SlotCount) / 24.0));
  }
  // The time column sorts by time, the others by text.
  auto timesInTimeOrder = [&](bool ascending) {
    const std::vector<Text> times = Column(TimeColumn);
    for (int r = 1; r < SlotCount; ++r) {
      const double earlier = TextToDateTime(times[r - 1]), later = TextToDateTime(times[r]);
      if (ascending ? earlier > later : earlier < later) return false;
    }
    return true;
  };
  EXPECT_TRUE(interactions.SortOnHeaderClick(TimeColumn));
  EXPECT_TRUE(timesInTimeOrder(true));
  // A click that sorted flips the flag of its own column, so the next one goes the other way.
  EXPECT_FALSE(engine->Sort().SortDirections[TimeColumn]);
  EXPECT_TRUE(interactions.SortOnHeaderClick(TimeColumn));
  EXPECT_TRUE(timesInTimeOrder(false));
  // Seconds as well: "51分8秒" is earlier than "51分25秒".
  engine->Table().SetCell(0, TimeColumn, "2026年12月13日20时51分8秒");
  engine->Table().SetCell(1, TimeColumn, "2026年12月13日20时51分25秒");
  EXPECT_TRUE(interactions.SortOnHeaderClick(TimeColumn));
  EXPECT_TRUE(timesInTimeOrder(true));
  // The two 2026 times are the latest in the table and take the last two rows. Text order would
  // put "25" before "8" and swap them.
  EXPECT_EQ(engine->Table().GetCell(SlotCount - 2, TimeColumn), "2026年12月13日20时51分8秒");
  EXPECT_FALSE(engine->Sort().SortDirections[TimeColumn]);

  interactions.SortOnHeaderClick(NumberColumn);
  EXPECT_EQ(Column(NumberColumn), Numbers(true));
  // After the ascending number sort, row 27 holds number 28. Its address is the only one in the
  // table, so sorting by address brings it to the top.
  engine->Table().SetCell(27, AddressColumn, "http://a/28");
  interactions.SortOnHeaderClick(AddressColumn);
  EXPECT_EQ(engine->Table().GetCell(0, NumberColumn), "28");
  interactions.SortOnHeaderClick(NumberColumn);
  EXPECT_EQ(Column(NumberColumn), Numbers(false));
  // Two clicks bring the number flag back to true; one click on the address column and three on
  // the time column leave theirs false.
  EXPECT_EQ(engine->Sort().SortDirections, (std::array<bool, 3>{true, false, false}));

  // Columns without a flag are ignored.
  EXPECT_FALSE(interactions.SortOnHeaderClick(3));
  EXPECT_FALSE(interactions.SortOnHeaderClick(-1));
  EXPECT_EQ(Column(NumberColumn), Numbers(false));
}

TEST_F(ListFixture, HeaderClickIsRefusedDuringARunAndWhileWorkersLive) {
  engine->Sort().SortDirections[NumberColumn] = false;  // the next click would sort descending
  // The two reasons for refusal are tried apart: first without permission, then with permission
  // but one worker counted as live.
  engine->Sort().SortAllowed = false;
  interactions.SortOnHeaderClick(NumberColumn);
  engine->Sort().SortAllowed = true;
  engine->Workers().Started();
  interactions.SortOnHeaderClick(NumberColumn);
  // A refused click neither sorts, nor flips the flag, nor handles events, so the next accepted
  // click still goes in the intended direction.
  EXPECT_EQ(Column(NumberColumn), Numbers(true));
  EXPECT_FALSE(engine->Sort().SortDirections[NumberColumn]);
  EXPECT_EQ(window->PendingEventCalls(), 0);

  engine->Workers().Ended();
  interactions.SortOnHeaderClick(NumberColumn);
  EXPECT_EQ(Column(NumberColumn), Numbers(false));
  EXPECT_TRUE(engine->Sort().SortDirections[NumberColumn]);
}

TEST_F(ListFixture, CommandsArrivingDuringASortWaitAndHeaderClicksAreIgnored) {
  int commandRuns = 0, eventsBeforeCommand = -1;
  bool sortingWhenRun = true;
  // The fake window calls this inside each ProcessPendingEvents of the sort, which is where a
  // click or command can arrive halfway through.
  window->OnPendingEvents([&] {
    EXPECT_TRUE(engine->Sort().Sorting());
    // The count is raised before the hook runs, so 1 is the first event. Acting only then queues
    // the command once instead of 489 times.
    if (window->PendingEventCalls() != 1) return;
    interactions.SortOnHeaderClick(NumberColumn);
    engine->Sort().RunWhenNotSorting([&] {
      ++commandRuns;
      eventsBeforeCommand = window->PendingEventCalls();
      sortingWhenRun = engine->Sort().Sorting();
    });
  });
  interactions.SortOnHeaderClick(NumberColumn);
  EXPECT_EQ(window->PendingEventCalls(), 489);  // the click inside did not sort again
  EXPECT_FALSE(engine->Sort().SortDirections[NumberColumn]);
  EXPECT_EQ(commandRuns, 0) << "held back until the handler that sorted has returned";
  // ProcessPendingEvents runs posted tasks too, so a command posted at once would have run during
  // the sort. Finding it here shows that it was posted after the last event.
  EXPECT_EQ(window->RunPosted(), 1);
  EXPECT_EQ(commandRuns, 1);
  EXPECT_EQ(eventsBeforeCommand, 489);
  EXPECT_FALSE(sortingWhenRun);
  EXPECT_FALSE(engine->Sort().Sorting());
}

TEST_F(ListFixture, DoubleClickOpensOnlyARecordedAddress) {
  // The space, & and ; have to reach the launched program unchanged, within one argument.
  const Text address = "http://a/act/2006/pt/act_enter.php?x=1&id=5 ;rm";
  engine->Table().SetCell(4, AddressColumn, address);
  engine->Sort().SortAllowed = false;  // works during a run as well
  engine->Workers().Started();
  engine->Workers().Started();
  struct Case {
    int selected;
    size_t launches;
  } cases[] = {{0, 0}, {-1, 0}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    window->SetSelectedRow(c.selected);
    // Launches accumulate over the cases, so only the difference is compared. The ASSERT below
    // ends the test before back() could be called on an empty list.
    const size_t before = window->Launches().size();
    interactions.OpenSelectedPiece();
    const auto launches = window->Launches();
    ASSERT_EQ(launches.size() - before, c.launches);
    if (c.launches == 1) {
      EXPECT_EQ(launches.back().program, "IEXPLORE.EXE");
      EXPECT_EQ(launches.back().argument, address);
    }
  }
}

}  // namespace
}  // namespace pelkora
