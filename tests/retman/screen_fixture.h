#pragma once
// The withdrawal screen's behaviour-test fixture: a real retman-server
// (ServerFixture), a TestHost whose scripted desktop plays the operator, the
// host's database session, and helpers that start the package through IniProc
// and type an order into the filter. TearDown closes whatever screen a test
// left open, so every test starts with none.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/host/test_host.h"
#include "kit/net/credentials.h"
#include "kit/query/db_geral.h"
#include "kit/ui/application.h"
#include "retman/module/module.h"
#include "retman/screen/frm_ret_man.h"
#include "../kit/dataset_tester.h"
#include "server_fixture.h"

namespace retman {

class ScreenTest : public ::testing::Test {
 protected:
  using Variant = kit::Variant;

  void SetUp() override {
    host_.operador = "DEMO";
    host_.filial = "0001";
    host_.nome_filial = "MATRIZ - SAO BERNARDO DO CAMPO";
    host_.web_port = server_.port();
    kit::SetSessionPassword("DEMO", "demo123");
    db_ = std::make_unique<kit::DBGeral>(server_.db_uri());
    host_.SetDatabase(db_.get());
    desk().OnFailure = [](const std::string& what) { ADD_FAILURE() << what; };
  }

  void TearDown() override {
    // Closed as the operator would, so the order is released.
    if (TfrmRetMan* f = RetManModule::Of(app()).frmRetMan()) {
      desk().OnFailure = nullptr;
      desk().SetAutoAcknowledge(true);
      app().CloseForm(*f);
    }
    kit::ClearSessionCredentials();
  }

  kit::ScriptedDesktop& desk() { return host_.desktop(); }
  kit::Application& app() { return host_.App(); }
  TfrmRetMan& screen() {
    TfrmRetMan* f = RetManModule::Of(app()).frmRetMan();
    if (!f) throw std::runtime_error("no withdrawal screen");
    return *f;
  }
  ModuleVars& vars() { return RetManModule::Of(app()).Vars(); }

  // The host's start-up call, as an input of the host's menu. Every dataset
  // of a new screen gets a tester that rechecks its invariants on each change.
  bool Start(const Variant& start) {
    const bool ok = app().Dispatch([&] { IniProc(start); });
    TfrmRetMan* f = RetManModule::Of(app()).frmRetMan();
    if (f && f != tested_) {
      tested_ = f;
      ScreenContext& c = f->Context();
      for (kit::ClientDataSet* ds : {c.cdsInsuPrev.get(), c.cdsLotItRetiEst.get(), c.cdsOrdProd.get(),
                                     c.cdsParamFilial.get(), c.cdsEvolEstq.get(), c.cdsOrdProdPed.get()})
        testers_.push_back(std::make_unique<kit::test::DataSetTester>(*ds));
    }
    return ok;
  }

  // Types the filter and leaves it for the planned-input grid.
  void LoadOrder(const std::string& branch, const std::string& order, const std::string& sub) {
    TfrmRetMan& s = screen();
    if (!branch.empty()) {
      ASSERT_TRUE(app().TypeText(*s.medCdFilial, branch));
    }
    ASSERT_TRUE(app().TypeText(*s.medOrdProd, order));
    ASSERT_TRUE(app().TypeText(*s.medSubOP, sub));
    ASSERT_TRUE(app().FocusControl(*s.dbgPadrao));
  }

  static Variant FixedOrder(const std::string& order, const std::string& situation, bool weighing) {
    return Variant(Variant::Array{"0001", "0000000300", "PF00000001", "", order, "A", "BB2406-051",
                                  "BASE BRANCA", situation, "N", "N", weighing});
  }

  std::vector<std::unique_ptr<kit::test::DataSetTester>> testers_;
  TfrmRetMan* tested_ = nullptr;
  retman::testing::ServerFixture server_;
  kit::TestHost host_;
  std::unique_ptr<kit::DBGeral> db_;
};

}  // namespace retman
