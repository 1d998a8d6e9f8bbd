// An engine on fake ports, with the program directory in a fresh temporary
// directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/texts.h"
#include "engine/engine.h"
#include "tests/support/fakes.h"

namespace pelkora::testing {

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() {
    window->SetProgramDirectory(dir.Path());
    engine = std::make_shared<Engine>(Engine::Ports{window, window, clock, http, EventBaseAddress});
  }

  // The record file's bytes on disk ("" when there is none).
  std::string RecordFileBytes() {
    return ReadNativeFileBytes(NativePath(engine->Records().RecordPath()));
  }

  TempDir dir;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Answers every poll; set before workers start. Empty: every poll fails.
  std::function<Text(const Text& url)> respond;
  // How each poll's exchange ended; empty: it went well.
  std::function<HttpOutcome()> outcome;
  HttpClientFactory http =
      FakeHttpFactory([this](const Text& url) { return respond ? respond(url) : Text(); },
                      [this] { return outcome ? outcome() : HttpOutcome(); });
  std::shared_ptr<Engine> engine;
};

}  // namespace pelkora::testing
