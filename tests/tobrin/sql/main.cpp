// The SQL tests share one private PostgreSQL cluster, started before the
// first case and removed after the last.
#include <gtest/gtest.h>

#include "SqlTestSupport.h"

namespace sql_tests {

PrivateCluster* cluster = nullptr;

namespace {

class ClusterEnvironment : public testing::Environment {
public:
    void SetUp() override { cluster = new PrivateCluster(); }
    void TearDown() override
    {
        delete cluster;
        cluster = nullptr;
    }
};

}  // namespace

}  // namespace sql_tests

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new sql_tests::ClusterEnvironment);
    return RUN_ALL_TESTS();
}
