// The settings as the workers read them, at each use: a copy of the
// controls' values that the GUI thread keeps current as they change, under
// a lock of its own, so that a worker reading one never waits for the GUI.
#pragma once

#include <mutex>

#include "core/text.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace pelkora {

class SettingsMirror {
 public:
  // The controls read; they belong to the window.
  struct Controls {
    QSpinBox* threadCount = nullptr;
    QSpinBox* delay = nullptr;
    QCheckBox* messageOnNew = nullptr;
    QCheckBox* soundOnNew = nullptr;
    QCheckBox* openOnNew = nullptr;
    QLineEdit* soundFile = nullptr;
    QTreeWidget* list = nullptr;  // its selected row
  };

  // GUI thread: takes the controls' values and follows their changes.
  void Attach(const Controls& controls);
  // GUI thread: enables or disables the two spin boxes.
  void SetSpinBoxesEnabled(bool enabled);

  // Any thread.
  Text ThreadCountText() const;
  Text DelayText() const;
  bool MessageOnNewPiece() const;
  bool SoundOnNewPiece() const;
  bool OpenOnNewPiece() const;
  Text SoundFileText() const;
  int SelectedRow() const;

 private:
  struct Values {
    Text threadCount;
    Text delay;
    bool messageOnNew = false;
    bool soundOnNew = false;
    bool openOnNew = false;
    Text soundFile;
    int selectedRow = -1;
  };
  template <class T>
  T Read(T Values::*field) const {
    std::lock_guard lock(mutex_);
    return values_.*field;
  }
  void TakeValues();  // GUI thread

  Controls controls_;  // GUI thread
  mutable std::mutex mutex_;
  Values values_;
};

}  // namespace pelkora
