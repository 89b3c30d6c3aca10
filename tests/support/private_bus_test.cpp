#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "tests/support/private_bus.h"

TEST(PrivateBus, NamesAppearOnTheTestsOwnBus) {
    vorel::test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    auto connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    EXPECT_FALSE(connection.interface()->isServiceRegistered("org.vorel.TestName").value());
    ASSERT_TRUE(connection.registerService("org.vorel.TestName"));
    EXPECT_TRUE(vorel::test::wait_for_bus_name("org.vorel.TestName", 5000));
}
