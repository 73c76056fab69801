// Every window test registers the dialog font first, as the program does.
#include "ui/DialogLook.h"

#include <gtest/gtest.h>

namespace {
class FontEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(DialogLook::RegisterFonts()); }
};

const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);
} // namespace
