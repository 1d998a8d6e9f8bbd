#include "eventd/connections.h"

namespace pelkora::eventd {

int ConnectionSocket(int, int) { return -1; }
bool PeerGone(int /*fd*/) { return false; }
void ShutDown(int) {}
void IgnoreBrokenPipes() {}  // a broken pipe is an error here, not a signal

}  // namespace pelkora::eventd
