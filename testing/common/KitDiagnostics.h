// Makes what the window kit reports as unsupported (a message a kit control
// does not answer, a style or code it does not implement) fail the test that
// caused it. Put one in a test, or in a fixture, before the windows are made:
//
//   testing_support::FailOnKitDiagnostics kitChecked;
//
// Every report made while it lives becomes a test failure naming it (the
// report's text has the control class and the message number). The test
// program links the window kit.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Diagnostics.h"

namespace testing_support {

class FailOnKitDiagnostics {
 public:
  FailOnKitDiagnostics() { plat::ui::ClearKitDiagnostics(); }
  ~FailOnKitDiagnostics() { Check(); }
  FailOnKitDiagnostics(const FailOnKitDiagnostics&) = delete;
  FailOnKitDiagnostics& operator=(const FailOnKitDiagnostics&) = delete;

  // Fails the test for each report since the last check and forgets them.
  void Check() {
    for (const std::string& report : plat::ui::KitDiagnostics()) ADD_FAILURE() << "window kit: " << report;
    plat::ui::ClearKitDiagnostics();
  }
};

}  // namespace testing_support
