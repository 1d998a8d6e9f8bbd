// The start-up anchor: a bare Qt 6 window holding a 28×3 list, nothing else.
#include <QApplication>
#include <QTreeWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTreeWidget list;
  list.setColumnCount(3);
  list.setHeaderLabels({QStringLiteral("序号"), QStringLiteral("地址"), QStringLiteral("时间")});
  for (int row = 0; row < 28; ++row) {
    auto* item = new QTreeWidgetItem(&list);
    item->setText(0, QString::number(row + 1));
    item->setText(1, QStringLiteral("未有记录"));
  }
  list.resize(576, 398);
  list.show();
  return QApplication::exec();
}
