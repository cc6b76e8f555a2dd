// The record of claimed ports by a port's kind: a claim lands in the record of its kind only,
// and is seen, and released, through the same number.
#include "init/port_claims.h"

#include <gtest/gtest.h>

namespace {

TEST(PortClaimsTest, AClaimIsKeptInTheRecordOfItsKind) {
  CHardwareMgr* ports = CHardwareMgr::Instance();
  struct Case {
    int port;
    bool usb;
  };
  for (const Case c : {Case{3, false}, Case{16, false}, Case{1003, true}, Case{1016, true}}) {
    SCOPED_TRACE(c.port);
    const int other = c.usb ? c.port - 1000 : c.port + 1000;
    ASSERT_FALSE(sdt_init::IsClaimed(ports, c.port));
    sdt_init::SetClaimed(ports, c.port, c.usb, true);
    EXPECT_TRUE(sdt_init::IsClaimed(ports, c.port));
    EXPECT_EQ(c.usb ? ports->isUsbUsed(c.port) : ports->isComUsed(c.port), true);
    EXPECT_FALSE(sdt_init::IsClaimed(ports, other)) << "the other kind's same number";
    sdt_init::SetClaimed(ports, c.port, c.usb, false);
    EXPECT_FALSE(sdt_init::IsClaimed(ports, c.port));
  }
}

}  // namespace
