// Port discovery, initialisation and termination against the simulated reader.
#include <gtest/gtest.h>

#include "host/hardware.h"
#include "tests/support/reader_fixture.h"

namespace {

using sdtsim::Simulator;
using testsupport::JournalText;

class InitializeTest : public ReaderFixture {};

TEST_F(InitializeTest, DefaultReaderOnFirstUsbPortComesUp) {
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_EQ(1001, reader->port);
  EXPECT_TRUE(CHardwareMgr::Instance()->isUsbUsed(1001));
  reader->terminate_impl();
  EXPECT_EQ(0, reader->port);
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
}

}  // namespace
