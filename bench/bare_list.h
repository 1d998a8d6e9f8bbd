// The bare Qt window the window benchmarks measure against: a 28×3 list,
// shown, and nothing else. Both anchors (start-up, and pollers beside a
// window) build it here, so that they are the same window.
#pragma once

#include <QTreeWidget>

namespace pelkora::bench {

inline void ShowBareList(QTreeWidget& list) {
  list.setColumnCount(3);
  list.setHeaderLabels({QStringLiteral("序号"), QStringLiteral("地址"), QStringLiteral("时间")});
  for (int row = 0; row < 28; ++row) {
    auto* item = new QTreeWidgetItem(&list);
    item->setText(0, QString::number(row + 1));
    item->setText(1, QStringLiteral("未有记录"));
  }
  list.resize(576, 398);
  list.show();
}

}  // namespace pelkora::bench
