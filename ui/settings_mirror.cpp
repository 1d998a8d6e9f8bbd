#include "ui/settings_mirror.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

#include "ui/gbk.h"

namespace pelkora {

void SettingsMirror::Attach(const Controls& controls) {
  controls_ = controls;
  TakeValues();
  // The controls are the context of these connections: they end with them.
  const auto changed = [this] { TakeValues(); };
  for (QSpinBox* box : {controls.threadCount, controls.delay}) {
    QObject::connect(box, &QSpinBox::textChanged, box, changed);
  }
  for (QCheckBox* box : {controls.messageOnNew, controls.soundOnNew, controls.openOnNew}) {
    QObject::connect(box, &QCheckBox::toggled, box, changed);
  }
  QObject::connect(controls.soundFile, &QLineEdit::textChanged, controls.soundFile, changed);
  QObject::connect(controls.list, &QTreeWidget::itemSelectionChanged, controls.list, changed);
}

void SettingsMirror::SetSpinBoxesEnabled(bool enabled) {
  if (controls_.threadCount == nullptr) return;
  controls_.threadCount->setEnabled(enabled);
  controls_.delay->setEnabled(enabled);
}

void SettingsMirror::TakeValues() {
  Values values;
  values.threadCount = ToGbk(controls_.threadCount->cleanText());
  values.delay = ToGbk(controls_.delay->cleanText());
  values.messageOnNew = controls_.messageOnNew->isChecked();
  values.soundOnNew = controls_.soundOnNew->isChecked();
  values.openOnNew = controls_.openOnNew->isChecked();
  values.soundFile = ToGbk(controls_.soundFile->text());
  const QList<QTreeWidgetItem*> selected = controls_.list->selectedItems();
  values.selectedRow =
      selected.isEmpty() ? -1 : controls_.list->indexOfTopLevelItem(selected.first());
  std::lock_guard lock(mutex_);
  values_ = std::move(values);
}

Text SettingsMirror::ThreadCountText() const { return Read(&Values::threadCount); }
Text SettingsMirror::DelayText() const { return Read(&Values::delay); }
bool SettingsMirror::MessageOnNewPiece() const { return Read(&Values::messageOnNew); }
bool SettingsMirror::SoundOnNewPiece() const { return Read(&Values::soundOnNew); }
bool SettingsMirror::OpenOnNewPiece() const { return Read(&Values::openOnNew); }
Text SettingsMirror::SoundFileText() const { return Read(&Values::soundFile); }
int SettingsMirror::SelectedRow() const { return Read(&Values::selectedRow); }

}  // namespace pelkora
