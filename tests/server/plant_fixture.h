#pragma once
// The fixture plant with ANA and BETO logged in, and the fixture clock's
// day; what a test class adds to the plant goes in AddStock, before the
// logins.

#include <cmath>
#include <memory>

#include "harness.h"
#include "server/service/text.h"

namespace server::testing {

class PlantTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    LoadFixture();
    today_ = std::floor(LocalDays(now_));
    AddStock();
    ana_ = LoginAs("ANA", "ana1");
    beto_ = LoginAs("BETO", "beto2");
  }
  void TearDown() override {
    ana_.reset();
    beto_.reset();
    ServerTest::TearDown();
  }

  virtual void AddStock() {}

  double today_ = 0;
  std::unique_ptr<Session> ana_, beto_;
};

}  // namespace server::testing
