// The start-up anchor: a bare Qt 6 window holding a 28×3 list, nothing else.
#include <QApplication>
#include <QTreeWidget>

#include "bench/bare_list.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTreeWidget list;
  pelkora::bench::ShowBareList(list);
  return QApplication::exec();
}
