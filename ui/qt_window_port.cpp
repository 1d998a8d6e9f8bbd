#include "ui/qt_window_port.h"

#include <QCoreApplication>
#include <QWidget>

namespace pelkora {

QtWindowPort::QtWindowPort() = default;

QtWindowPort::~QtWindowPort() { Detach(); }

void QtWindowPort::Attach(QWidget* window, const GuiOutput::Targets& output,
                          const SettingsMirror::Controls& settings) {
  inbox_.Open(window);
  output_.Attach(window, output);
  settings_.Attach(settings);
  boxes_.Attach(window);
  desktop_.Attach(window);
}

void QtWindowPort::Detach() {
  detached_ = true;
  inbox_.Close();
  output_.Detach();
  boxes_.Detach();
}

void QtWindowPort::ProcessPendingEvents() {
  if (inbox_.OnGuiThread()) QCoreApplication::processEvents();
}

void QtWindowPort::SetSettingsEnabled(bool enabled) {
  inbox_.Run([this, enabled] { settings_.SetSpinBoxesEnabled(enabled); });
}

}  // namespace pelkora
