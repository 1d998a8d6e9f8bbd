// pelkora-eventd, run in this process on an ephemeral loopback port and
// asked through httplib::Client.
#include "eventd/eventd.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/poll.h"
#include "core/texts.h"
#include "net/reply_decoder.h"
#include "tests/support/fakes.h"

namespace pelkora::eventd {
namespace {

using namespace std::chrono_literals;

const std::string PollQuery = std::string(PollEndpoint) + "?id=";

EventdOptions TestOptions() {
  EventdOptions options;
  options.port = 0;
  options.interval = 0;
  options.releaseChance = 1;
  // The address the engine was built to look for.
  options.base = EventBaseAddress;
  return options;
}

class EventdTest : public ::testing::Test {
 protected:
  EventServer& Start(EventdOptions options) {
    server_ = std::make_unique<EventServer>(std::move(options));
    port_ = server_->Start();
    EXPECT_GT(port_, 0);
    return *server_;
  }

  std::unique_ptr<httplib::Client> Client(std::chrono::milliseconds readTimeout = 60s) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_connection_timeout(60);
    client->set_read_timeout(readTimeout);
    return client;
  }

  std::unique_ptr<EventServer> server_;
  int port_ = 0;
};

TEST_F(EventdTest, PollReplyCarriesAPictureAddressTheEngineParses) {
  EventServer& server = Start(TestOptions());
  auto reply = Client()->Get(PollQuery + "3");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=gbk");

  const auto sighting = ParseReply(reply->body);
  ASSERT_TRUE(sighting);
  EXPECT_GE(sighting->row, 0);
  EXPECT_LT(sighting->row, PieceCount);
  EXPECT_EQ(sighting->numberText.size(), 2u);
  // The address is a line of its own: page text follows it, and the engine's
  // cut leaves the address alone.
  const size_t at = reply->body.find(sighting->address);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(reply->body.compare(at + sighting->address.size(), 2, "\r\n"), 0);
  EXPECT_GT(reply->body.size(), at + sighting->address.size() + 10);

  // The address leads to the piece's picture.
  const std::string path = sighting->address.substr(server.Base().size());
  auto picture = Client()->Get(path);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(picture->body.find(">" + sighting->numberText + "</text>"), std::string::npos);
}

// The demo server compresses only in what the program offers (gzip, where
// its httplib compresses at all), never in br or zstd.
TEST_F(EventdTest, RepliesComeInAnEncodingTheProgramOffers) {
  Start(TestOptions());
  auto client = Client();
  client->set_decompress(false);
  auto reply = client->Get(PollQuery + "3", {{"Accept-Encoding", ReplyDecoder::Offered}});
  ASSERT_TRUE(reply);
  const std::string encoding = reply->get_header_value("Content-Encoding");
  EXPECT_NE(ReplyDecoder::EncodingNamed(encoding), ReplyDecoder::Encoding::Unknown) << encoding;
}

TEST_F(EventdTest, PollReplyWithoutAPieceHasNoPictureAddress) {
  EventdOptions options = TestOptions();
  options.releaseChance = 0;
  Start(options);
  auto reply = Client()->Get(PollQuery + "1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_NE(reply->body.find("<html>"), std::string::npos);
  EXPECT_FALSE(ParseReply(reply->body));
}

TEST_F(EventdTest, PictureEndpointKnowsPiecesOneToTwentyEight) {
  Start(TestOptions());
  const std::string picture = std::string(PictureEndpoint) + "?sid=1";
  struct Case {
    std::string path;
    int status;
  };
  const Case cases[] = {
      {picture + "&id=05&t=x", 200},
      {picture + "&id=5", 200},
      {picture + "&id=28", 200},
      {picture + "&id=01", 200},
      {picture + "&id=00", 404},
      {picture + "&id=29", 404},
      {picture + "&id=7a", 404},
      {picture + "&id=", 404},
      {picture, 404},
      {"/act/2006/pt/other.php", 404},
      {"/", 404},
  };
  auto client = Client();
  for (const Case& c : cases) {
    auto reply = client->Get(c.path);
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_NE(reply->body.find("<svg"), std::string::npos) << c.path;
    }
  }
}

TEST_F(EventdTest, RequestLogHasOneLinePerRequest) {
  pelkora::testing::TempDir dir;
  const std::string logPath = dir.Path() + "/requests.log";
  EventdOptions options = TestOptions();
  options.logPath = logPath;
  EventServer& server = Start(options);
  auto client = Client();
  ASSERT_TRUE(client->Get(PollQuery + "12"));
  ASSERT_TRUE(client->Get(std::string(PictureEndpoint) + "?sid=1&id=07&t=2"));
  ASSERT_TRUE(client->Get(PollEndpoint));
  // A line break or blank in the request must not split its line.
  ASSERT_TRUE(client->Get("/a%0Ab?id=x%20y"));

  const std::vector<std::string> lines = server.RequestLog();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(server.RequestCount(), 4u);
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )");
  const std::string expected[] = {
      std::string(PollEndpoint) + " 12",
      std::string(PictureEndpoint) + " 07",
      std::string(PollEndpoint) + " -",
      "/a%0Ab x%20y",
  };
  std::string file;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lines[i], match, time)) << lines[i];
    EXPECT_EQ(match.position(0), 0);
    EXPECT_EQ(match.suffix().str(), expected[i]);
    file += lines[i] + "\n";
  }
  // The file is flushed line by line, so it is complete while serving.
  EXPECT_EQ(pelkora::testing::ReadFileBytes(logPath), file);
}

// --- Faults -----------------------------------------------------------------

EventdOptions FaultOptions(FaultMode mode) {
  EventdOptions options = TestOptions();
  options.fault = mode;
  options.faultRate = 1;
  return options;
}

TEST_F(EventdTest, Error500) {
  Start(FaultOptions(FaultMode::Error500));
  auto reply = Client()->Get(PollQuery + "1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_FALSE(ParseReply(reply->body));
}

TEST_F(EventdTest, GarbageHoldsZeroAndHighBytes) {
  Start(FaultOptions(FaultMode::Garbage));
  auto client = Client();
  for (int i = 0; i < 5; ++i) {
    auto reply = client->Get(PollQuery + "1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->body.find('\0'), std::string::npos);
    EXPECT_TRUE(std::any_of(reply->body.begin(), reply->body.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    EXPECT_EQ(reply->body.find("<html>"), std::string::npos);
  }
}

TEST_F(EventdTest, OversizeIsAPagePaddedToTwoMebibytes) {
  Start(FaultOptions(FaultMode::Oversize));
  auto reply = Client()->Get(PollQuery + "1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_GE(reply->body.size(), size_t{2} << 20);
  EXPECT_LT(reply->body.size(), size_t{3} << 20);
  EXPECT_TRUE(ParseReply(reply->body));
}

TEST_F(EventdTest, EndlessGoesOnUntilTheClientCutsIt) {
  Start(FaultOptions(FaultMode::Endless));
  size_t received = 0;
  auto reply = Client()->Get(PollQuery + "1", [&](const char*, size_t length) {
    received += length;
    return received < (size_t{8} << 20);
  });
  EXPECT_FALSE(reply);
  EXPECT_EQ(reply.error(), httplib::Error::Canceled);
  EXPECT_GE(received, size_t{8} << 20);
}

TEST_F(EventdTest, DropClosesTheConnectionWithoutAReply) {
  EventServer& server = Start(FaultOptions(FaultMode::Drop));
  auto reply = Client()->Get(PollQuery + "1");
  EXPECT_FALSE(reply);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(EventdTest, StallAnswersNothing) {
  Start(FaultOptions(FaultMode::Stall));
  auto reply = Client(300ms)->Get(PollQuery + "1");
  EXPECT_FALSE(reply);
  EXPECT_EQ(reply.error(), httplib::Error::Read);
}

TEST_F(EventdTest, SlowDripSendsTheWholePage) {
  EventdOptions options = FaultOptions(FaultMode::SlowDrip);
  options.dripInterval = 1ms;
  Start(options);
  auto reply = Client()->Get(PollQuery + "1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.rfind("<html>", 0), 0u);
  EXPECT_TRUE(reply->body.ends_with("</html>\r\n"));
  EXPECT_TRUE(ParseReply(reply->body));
}

// Stop must not wait for replies that would take (nearly) forever.
TEST_F(EventdTest, StopEndsStalledAndDrippingReplies) {
  for (FaultMode mode : {FaultMode::Stall, FaultMode::SlowDrip}) {
    SCOPED_TRACE(FaultModeName(mode));
    EventServer& server = Start(FaultOptions(mode));
    auto client = Client(60s);
    auto pending = std::async(std::launch::async, [&] { return client->Get(PollQuery + "1"); });
    ASSERT_TRUE(server.WaitForRequests(1, 10s));

    auto stopped = std::async(std::launch::async, [&] { server.Stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    auto reply = pending.get();
    if (reply) {  // a slow drip cut short
      EXPECT_LT(reply->body.size(), 100u);
    }
  }
}

TEST_F(EventdTest, FaultRateIsTheShareOfPollsAffected) {
  EventdOptions options = FaultOptions(FaultMode::Error500);
  options.faultRate = 0.5;
  Start(options);
  auto client = Client();
  int failed = 0;
  const int polls = 200;
  for (int i = 0; i < polls; ++i) {
    auto reply = client->Get(PollQuery + "1");
    ASSERT_TRUE(reply);
    failed += reply->status == 500;
  }
  // A fixed seed, so a fixed count; the bounds only say "about half".
  EXPECT_GT(failed, polls / 4);
  EXPECT_LT(failed, polls * 3 / 4);
  // The picture endpoint never misbehaves.
  auto picture = client->Get(std::string(PictureEndpoint) + "?id=01");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
}

// --- Release schedule -------------------------------------------------------

TEST(ReleaseOrderTest, IsASeededPermutation) {
  const std::vector<int> order = ReleaseOrder(1);
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 28u);
  EXPECT_EQ(*std::min_element(order.begin(), order.end()), 1);
  EXPECT_EQ(*std::max_element(order.begin(), order.end()), 28);
  EXPECT_EQ(ReleaseOrder(1), order);
  EXPECT_NE(ReleaseOrder(2), order);
}

TEST_F(EventdTest, PiecesAreReleasedOneIntervalApart) {
  std::atomic<int64_t> elapsedMs{0};
  const auto origin = std::chrono::steady_clock::now();
  EventdOptions options = TestOptions();
  options.interval = 2;
  options.now = [&] { return origin + std::chrono::milliseconds(elapsedMs.load()); };
  EventServer& server = Start(options);
  const std::vector<int>& order = server.Order();
  auto client = Client();

  auto piecesSeen = [&] {
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
      auto reply = client->Get(PollQuery + "1");
      EXPECT_TRUE(reply);
      if (!reply) break;
      const auto sighting = ParseReply(reply->body);
      EXPECT_TRUE(sighting);
      if (sighting) seen.insert(sighting->row + 1);
    }
    return seen;
  };

  EXPECT_EQ(server.ReleasedCount(), 1);
  EXPECT_EQ(piecesSeen(), std::set<int>{order[0]});

  elapsedMs = 3'999;
  EXPECT_EQ(server.ReleasedCount(), 2);
  EXPECT_EQ(piecesSeen(), (std::set<int>{order[0], order[1]}));

  elapsedMs = 4'000;
  EXPECT_EQ(server.ReleasedCount(), 3);
  elapsedMs = 54'000;
  EXPECT_EQ(server.ReleasedCount(), 28);
  elapsedMs = 1'000'000'000;
  EXPECT_EQ(server.ReleasedCount(), 28);
  EXPECT_TRUE(piecesSeen().contains(order[27]));
}

TEST_F(EventdTest, WithTheDefaultsADefaultRunSeesEveryPieceInAboutAMinute) {
  // Pelkora's defaults: 2 threads polling every 4 s, one poll every 2 s.
  std::atomic<int64_t> elapsedMs{0};
  const auto origin = std::chrono::steady_clock::now();
  EventdOptions defaults;
  EventdOptions options = TestOptions();
  options.interval = defaults.interval;
  options.releaseChance = defaults.releaseChance;
  options.now = [&] { return origin + std::chrono::milliseconds(elapsedMs.load()); };
  Start(options);
  auto client = Client();
  std::set<int> seen;
  int polls = 0;
  for (; polls < 200 && seen.size() < 28; ++polls, elapsedMs += 2'000) {
    auto reply = client->Get(PollQuery + std::to_string(1 + polls % 2));
    ASSERT_TRUE(reply);
    if (const auto sighting = ParseReply(reply->body)) seen.insert(sighting->row + 1);
  }
  EXPECT_EQ(seen.size(), 28u);
  EXPECT_LE(polls * 2, 75) << "seconds until the last piece was seen";
}

// --- Command line -------------------------------------------------------------

TEST(EventdArgsTest, ReadsEveryOption) {
  EventdOptions options;
  std::string error;
  ASSERT_EQ(ParseEventdArgs({"--port", "0", "--interval", "0.25", "--seed", "42", "--base",
                             "http://localhost:9/", "--release-chance", "1", "--fault", "slowdrip",
                             "--fault-rate=0.75", "--log", "x.log"},
                            options, error),
            ArgsResult::Run)
      << error;
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.interval, 0.25);
  EXPECT_EQ(options.seed, 42u);
  EXPECT_EQ(options.base, "http://localhost:9");
  EXPECT_EQ(options.releaseChance, 1.0);
  EXPECT_EQ(options.fault, FaultMode::SlowDrip);
  EXPECT_EQ(options.faultRate, 0.75);
  EXPECT_EQ(options.logPath, "x.log");

  EXPECT_EQ(ParseEventdArgs({"--seed", "3", "--help"}, options, error), ArgsResult::Help);
}

TEST(EventdArgsTest, RefusesBadValues) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "65536"},
      {"--port", "-1"},
      {"--port", "80x"},
      {"--port"},
      {"--interval", "-0.5"},
      {"--interval", "inf"},
      {"--seed", "-3"},
      {"--release-chance", "1.5"},
      {"--fault-rate", "nan"},
      {"--fault", "explode"},
      {"--base", "http://a b"},
      {"--log", ""},
      {"--verbose"},
      {"8006"},
  };
  for (const auto& args : cases) {
    EventdOptions options;
    std::string error;
    EXPECT_EQ(ParseEventdArgs(args, options, error), ArgsResult::Error) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace pelkora::eventd
