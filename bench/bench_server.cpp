// The event server of the benchmarks: answers every GET on loopback with
// one fixed GBK page that holds a picture address on this server itself (the
// benchmarks give the program this server as its event address, as
// --event-base does), connections kept alive.
// Prints "port=N" once listening; ends after --seconds (600 by default) or
// when killed.
//   pelkora_bench_server [--seconds S]
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/text.h"
#include "core/texts.h"

int main(int argc, char** argv) {
  using namespace pelkora;
  const int seconds = argc > 2 && std::strcmp(argv[1], "--seconds") == 0 ? std::atoi(argv[2]) : 600;
  httplib::Server server;
  // One thread per kept-alive connection: enough for the most workers
  // measured, and no connection closed after a number of requests.
  server.new_task_queue = [] { return new httplib::ThreadPool(96); };
  server.set_keep_alive_max_count(1u << 30);
  server.set_tcp_nodelay(true);  // no wait for an acknowledgement between header and body
  server.set_keep_alive_timeout(60);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  // About the size of a real event page; the address sits near its end.
  const Text page = JoinTexts("<html><head><title>拼图活动</title></head><body>", Text(1024, 'x'),
                              "\r\n", "http://127.0.0.1:", NumberToText(port), PicturePath,
                              "?sid=8fd2&id=05&t=1139673600\r\n</body></html>");
  server.Get(".*", [&page](const httplib::Request&, httplib::Response& response) {
    // Sent as it is, whatever the client accepts, as a static file server
    // sends a fixed page: httplib compresses no reply of this type.
    response.set_content(page, "application/octet-stream");
  });
  std::printf("port=%d\n", port);
  std::fflush(stdout);
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::_Exit(0);
  }).detach();
  server.listen_after_bind();
  return 0;
}
