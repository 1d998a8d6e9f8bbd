/*
 * Checks the table of 28 rows and 3 columns that holds the address and time found for each piece.
 * A piece counts as missing while its address cell is exactly NoRecordText, and FirstMissingPiece
 * gives the lowest such piece counted from 1, or 29 when there is none. The single-threaded tests
 * write through the different recording methods and compare the cells, that number and the order
 * of calls to the change observer. The last test lets threads race to record one piece.
 */
#include "core/result_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "core/texts.h"

namespace pelkora {
namespace {

TEST(ResultTable, InitialContents) {
  ResultTable table;
  EXPECT_EQ(table.RowCount(), 28);
  EXPECT_EQ(table.ColumnCount(), 3);
  EXPECT_EQ(table.GetCell(0, NumberColumn), "01");
  EXPECT_EQ(table.GetCell(27, NumberColumn), "28");
  for (int r = 0; r < SlotCount; ++r) {
    EXPECT_EQ(table.GetCell(r, AddressColumn), NoRecordText);
    EXPECT_EQ(table.GetCell(r, TimeColumn), "");
  }
  EXPECT_EQ(table.SelectedRow(), -1);
}

TEST(ResultTable, CellsOutsideTheTable) {
  ResultTable table;
  std::vector<std::pair<int, int>> changes;
  table.SetChangeObserver([&](int r, int c, const Text&) { changes.emplace_back(r, c); });
  // One step outside on each side, then a row so large that an index computed as row * 3 in int
  // would overflow. Reads give empty text, and writes must neither change a cell nor reach the
  // observer.
  for (auto [r, c] : {std::pair{-1, 1}, {28, 1}, {0, 3}, {0, -1}, {1 << 30, 0}}) {
    EXPECT_EQ(table.GetCell(r, c), "");
    table.SetCell(r, c, "x");
  }
  EXPECT_FALSE(table.RecordIfNew(28, "a", "t"));
  EXPECT_FALSE(table.RecordIfNew(-1, "a", "t"));
  table.RecordSighting(-1, "a", "t");
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(table.FirstMissingPiece(), 1);
}

TEST(ResultTable, FirstMissingPiece) {
  ResultTable table;
  EXPECT_EQ(table.FirstMissingPiece(), 1);
  table.RecordSighting(0, "a1", "t");
  EXPECT_EQ(table.FirstMissingPiece(), 2);
  for (int r = 1; r < 27; ++r) table.RecordSighting(r, "a", "t");
  EXPECT_EQ(table.FirstMissingPiece(), 28);
  table.RecordSighting(27, "a", "t");
  EXPECT_EQ(table.FirstMissingPiece(), 29);
  // Only the exact text counts as unrecorded.
  table.SetCell(5, AddressColumn, JoinTexts(NoRecordText, " "));
  // The added space makes the cell count as recorded. Writing the exact text afterwards must bring
  // the answer back from 29 to 6.
  EXPECT_EQ(table.FirstMissingPiece(), 29);
  table.SetCell(5, AddressColumn, NoRecordText);
  EXPECT_EQ(table.FirstMissingPiece(), 6);
}

TEST(ResultTable, FirstMissingPieceFollowsEveryKindOfWrite) {
  // Rows recorded and cleared again in an order that moves the first missing
  // piece forward, back and over runs of recorded rows; after every write it
  // must match a scan of the cells.
  ResultTable table;
  const auto scan = [&] {
    for (int n = 1; n <= SlotCount; ++n) {
      if (table.GetCell(n - 1, AddressColumn) == NoRecordText) return n;
    }
    return SlotCount + 1;
  };
  for (int step = 0; step < 400; ++step) {
    // 11 and 28 share no factor, so 28 steps visit each row once: 0, 11, 22, 5 and so on. Since 28
    // is a multiple of 4, a row would meet the same kind of write in each pass; step / 28 shifts
    // the rows to prevent that. Row 0 comes at step 0 and then at step 33, with kinds 0 and 1.
    const int row = (step * 11 + step / 28) % SlotCount;
    switch (step % 4) {
      case 0:
        table.RecordIfNew(row, "a", "t");
        break;
      case 1: {
        const bool missing = table.GetCell(row, AddressColumn) == NoRecordText;
        EXPECT_EQ(table.RecordNewOrSighting(row, "b", "t"), missing);
        break;
      }
      case 2:
        table.RecordSighting(row, "c", "t");
        break;
      default:
        // Step 3 of each eight clears the row and step 7 fills it. The row after it is cleared
        // both times, with row 27 wrapping to row 0.
        table.SetCell(row, AddressColumn, step % 8 == 3 ? Text(NoRecordText) : Text("d"));
        table.SetCell((row + 1) % SlotCount, AddressColumn, NoRecordText);
    }
    ASSERT_EQ(table.FirstMissingPiece(), scan()) << "step " << step;
  }
}

TEST(ResultTable, RecordNewOrSightingTellsOnlyChanges) {
  ResultTable table;
  std::vector<std::pair<int, int>> changes;
  table.SetChangeObserver([&](int r, int c, const Text&) { changes.emplace_back(r, c); });
  EXPECT_TRUE(table.RecordNewOrSighting(4, "first", "t1"));
  EXPECT_FALSE(table.RecordNewOrSighting(4, "first", "t1"));  // the same again: no change
  EXPECT_FALSE(table.RecordNewOrSighting(4, "first", "t2"));
  EXPECT_FALSE(table.RecordNewOrSighting(4, "second", "t2"));
  EXPECT_FALSE(table.RecordNewOrSighting(28, "outside", "t"));
  EXPECT_EQ(table.GetCell(4, AddressColumn), "second");
  EXPECT_EQ(table.GetCell(4, TimeColumn), "t2");
  // The first call writes address and time, the repeat writes nothing, "t2" changes the time
  // alone, and "second" changes the address alone. The call for row 28 adds nothing.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{4, 1}, {4, 2}, {4, 2}, {4, 1}}));
  EXPECT_EQ(table.FirstMissingPiece(), 1);
}

TEST(ResultTable, RecordIfNewThenSighting) {
  ResultTable table;
  std::vector<std::pair<int, int>> changes;
  table.SetChangeObserver([&](int r, int c, const Text&) { changes.emplace_back(r, c); });
  EXPECT_TRUE(table.RecordIfNew(4, "first", "t1"));
  EXPECT_FALSE(table.RecordIfNew(4, "second", "t2"));
  EXPECT_EQ(table.GetCell(4, AddressColumn), "first");
  EXPECT_EQ(table.GetCell(4, TimeColumn), "t1");
  table.RecordSighting(4, "third", "t3");
  EXPECT_EQ(table.GetCell(4, AddressColumn), "third");
  EXPECT_EQ(table.GetCell(4, TimeColumn), "t3");
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{4, 1}, {4, 2}, {4, 1}, {4, 2}}));
}

// Workers that see the same new piece at once: exactly one of them is told
// it is new, through RecordIfNew and through RecordNewOrSighting, the step
// the workers take.
TEST(ResultTable, ANewPieceIsNewForExactlyOneRacer) {
  using Record = bool (ResultTable::*)(int, const Text&, const Text&);
  const std::pair<const char*, Record> operations[] = {
      {"RecordIfNew", &ResultTable::RecordIfNew},
      {"RecordNewOrSighting", &ResultTable::RecordNewOrSighting},
  };
  for (const auto& [name, record] : operations) {
    for (const int racers : {2, 8}) {
      SCOPED_TRACE(::testing::Message() << name << ", " << racers << " racers");
      for (int round = 0; round < 50; ++round) {
        ResultTable table;
        std::atomic<int> wins{0};
        // Holds the threads back until the last one is created, so that their calls overlap
        // instead of running one after another.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < racers; ++t) {
          threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            if ((table.*record)(7, "addr" + std::to_string(t), "time")) wins.fetch_add(1);
          });
        }
        go = true;
        for (auto& th : threads) th.join();
        EXPECT_EQ(wins.load(), 1);
        // Any racer's address may stand here, because with RecordNewOrSighting the losers still
        // write theirs over the winner's.
        EXPECT_TRUE(table.GetCell(7, AddressColumn).starts_with("addr"));
      }
    }
  }
}

}  // namespace
}  // namespace pelkora
