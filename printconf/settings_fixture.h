// settings_fixture.h - The fixture of the settings tool's unit tests: each
// test starts from the table's defaults and an empty custom label list, and
// leaves the list empty.

#pragma once

#include <gtest/gtest.h>

#include "customtape.h"
#include "voparams.h"

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoResetSettings();
    clear_tapelist(&g_tapelist);
  }
  void TearDown() override { clear_tapelist(&g_tapelist); }
  // Row i of the parameter table.
  ParamEntry &Row(int i) { return tblVoParams[i]; }
};
