#include <gtest/gtest.h>

#include "magma/mef/ByteBuffer.h"

TEST(Dummy, Builds) { magma::ByteWriter w; w.u8(1); EXPECT_EQ(w.size(), 1u); }
