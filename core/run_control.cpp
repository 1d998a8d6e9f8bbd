#include "core/run_control.h"

namespace pelkora {
RunControl::RunControl(std::shared_ptr<Engine> engine, ThreadStarter starter)
    : engine_(std::move(engine)), starter_(std::move(starter)) {}
void RunControl::OnRunButton() {}
void RunControl::StartRun() {}
void RunControl::StopRun() {}
void RunControl::StartWorker(int) {}
}  // namespace pelkora
