// A stand-in for the program in the kill tests: it takes the directory's
// instance lock, starts like the program (LoadRecords), then saves the
// record file in a loop, a new address each time, until it is killed. It
// writes one byte to its standard output after its first save.
//   record_saver <directory>
// Exit code 3: the directory's lock is held by another program.
#include <unistd.h>

#include <csignal>
#include <string>

#include "records/instance_lock.h"
#include "records/record_file.h"
#include "tests/support/fakes.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  pelkora::testing::FakeWindow window;
  window.SetProgramDirectory(argv[1]);
  pelkora::ResultTable table;
  pelkora::RecordFile records(table, window);
  pelkora::InstanceLock lock(pelkora::NativePath(records.RecordPath()));
  if (lock.GetState() == pelkora::InstanceLock::State::Taken) return 3;
  std::signal(SIGXFSZ, SIG_IGN);  // as the program's start does
  records.LoadRecords();
  for (long i = 0;; ++i) {
    table.SetCell(static_cast<int>(i % pelkora::SlotCount), pelkora::AddressColumn,
                  "http://e/" + std::string(static_cast<size_t>(i % 300), 'p'));
    if (!records.SaveRecords()) return 1;
    if (i == 0 && write(STDOUT_FILENO, "r", 1) != 1) return 1;
  }
}
