// The event server of the benchmarks: answers every GET on loopback with
// one fixed GBK page that holds a picture address on this server itself (the
// benchmarks give the program this server as its event address, as
// --event-base does), connections kept alive.
// Prints "port=N" once listening; ends after --seconds (600 by default) or
// when killed.
//   pelkora_bench_server [--seconds S] [--reply page|max|gzip|deflate|br|zstd]
// --reply max: a reply of the client's whole cap (1 MiB) without a picture
// address; gzip, deflate, br, zstd: a bomb, the page and then 64 MiB of
// zeros in that encoding, a few hundred bytes as it travels.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/poll.h"
#include "core/text.h"
#include "core/texts.h"
#include "tests/support/hostile_replies.h"

int main(int argc, char** argv) {
  using namespace pelkora;
  int seconds = 600;
  std::string reply = "page";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--reply") == 0) reply = argv[i + 1];
  }
  httplib::Server server;
  // One thread per kept-alive connection: enough for the most workers
  // measured on both sides of a pair (2 × 99, the anchor's connections held
  // open while the program runs), and no connection closed after a number
  // of requests.
  server.new_task_queue = [] { return new httplib::ThreadPool(256); };
  server.set_keep_alive_max_count(1u << 30);
  server.set_tcp_nodelay(true);  // no wait for an acknowledgement between header and body
  server.set_keep_alive_timeout(60);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  // About the size of a real event page; the address sits near its end.
  const Text page = JoinTexts("<html><head><title>拼图活动</title></head><body>", Text(1024, 'x'),
                              "\r\n", "http://127.0.0.1:", NumberToText(port), PicturePath,
                              "?sid=8fd2&id=05&t=1139673600\r\n</body></html>");
  std::string body = page, encoding;
  if (reply == "max") {
    body = std::string(MaxReplyBytes, 'x');
  } else if (reply != "page") {
    encoding = reply;
    body = testing::Bomb(encoding, page, size_t{64} << 20);
    if (body.empty()) return 1;
  }
  server.Get(".*", [&body, &encoding](const httplib::Request&, httplib::Response& response) {
    // Sent as it is, whatever the client accepts, as a static file server
    // sends a fixed page: httplib compresses no reply of this type.
    if (!encoding.empty()) response.set_header("Content-Encoding", encoding);
    response.set_content(body, "application/octet-stream");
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
