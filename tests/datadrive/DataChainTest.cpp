// DataChain: blocks in front of the chain, payload after the link, freeing.
#include <gtest/gtest.h>

#include <cstring>

#include "datadrive/DataChain.h"

namespace {

TEST(DataChain, NewBlocksGoInFrontAndDestroyFreesTheWholeChain)
{
    DataChain* head = nullptr;
    DataChain* first = DataChain::Create(head, 10, 8);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, head);
    EXPECT_EQ(nullptr, first->pNext);
    EXPECT_EQ(static_cast<void*>(reinterpret_cast<unsigned char*>(first) + sizeof(DataChain*)),
              first->Data());
    std::memset(first->Data(), 0xAB, 80);  // all 80 payload bytes are usable

    DataChain* second = DataChain::Create(head, 1, 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, head);
    EXPECT_EQ(first, second->pNext);

    DataChain copy = *second;
    copy.pNext = nullptr;
    copy = *second;
    EXPECT_EQ(first, copy.pNext);

    head->Destroy();  // the sanitizer build reports any block left behind
}

}  // namespace
