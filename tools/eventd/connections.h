// The connections of the server's own requests, as each platform lets the
// handlers reach them (connections_posix.cpp, connections_windows.cpp).
#pragma once

namespace pelkora::eventd {

// The server side of the connection between `serverPort` and the client's
// `peerPort`, found among the process's descriptors; -1 when none matches,
// and always on Windows, which keeps no list of a process's sockets to look
// in (a stall then lasts until the server stops, and a drop ends the reply
// after its status line). The descriptor stays open while the request's
// handler runs, on this thread.
int ConnectionSocket(int serverPort, int peerPort);
// Whether the client has closed or lost the connection.
bool PeerGone(int fd);
// Ends the connection in both directions at once.
void ShutDown(int socket);
// Writes to a connection the client has closed fail instead of ending the
// process.
void IgnoreBrokenPipes();

}  // namespace pelkora::eventd
