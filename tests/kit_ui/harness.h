#pragma once
// Shared set-up of the kit's UI tests: a TestHost (scripted desktop and
// application) whose desktop failures become test failures.

#include <gtest/gtest.h>

#include "kit/host/test_host.h"
#include "kit/ui/application.h"
#include "kit/ui/form.h"

namespace kit::testing {

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    host.desktop().OnFailure = [](const std::string& what) { ADD_FAILURE() << "desktop: " << what; };
  }
  ~UiTest() override { EXPECT_EQ(host.desktop().PendingAnswers(), 0u) << "scripted answers left unused"; }

  Application& app() { return host.App(); }
  ScriptedDesktop& desk() { return host.desktop(); }

  TestHost host;
};

}  // namespace kit::testing
